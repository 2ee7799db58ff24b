#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then looks at what a user gets: the manual page as man shows it (without
# a warning from groff, gzipped, with the version), the copyright and
# changelog, the installed program's --version, the installed command run
# in tmux where the user's KDX.CFG is (and with DIR) with its line on
# standard error, the package's dependencies and contents, lintian's
# verdict on it (no error, no warning), the program run from the unpacked
# package, the package installed with apt-get and removed again, and a
# package made from a fresh build tree building only what goes into it.
# Usage: install_test.sh BUILD-DIR VERSION
set -uo pipefail
build=${1:?usage: install_test.sh BUILD-DIR VERSION}
version=${2:?usage: install_test.sh BUILD-DIR VERSION}
scratch=$(mktemp -d)
source "$(dirname "$0")/tmux_lib.sh" install
source "$(dirname "$0")/../lib/kdx_cfg.sh"  # cfg_line

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
check "bin/kdxcfg is installed, executable" test -x "$prefix/bin/kdxcfg"
page="$prefix/share/man/man1/kdxcfg.1.gz"
check "share/man/man1/kdxcfg.1.gz is installed" test -f "$page"
check "the installed kdxcfg --version" test "$("$prefix/bin/kdxcfg" --version)" = "kdxcfg $version"
check "the manual page's .TH line has the version" \
  grep -q "^\.TH KDXCFG 1 [0-9-]* \"kdxcfg $version\" " <(zcat "$page")
docs="$prefix/share/doc/kdxcfg"
check "share/doc/kdxcfg/copyright is installed, machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$docs/copyright"
check "share/doc/kdxcfg/changelog.gz begins with an entry of version $version" \
  grep -q "^kdxcfg ($version) " <(zcat "$docs/changelog.gz" | head -n 1)
check "the bash completion is installed where bash-completion looks" \
  test -f "$prefix/share/bash-completion/completions/kdxcfg"

MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" </dev/null
check "man -l renders the page" test $? -eq 0
check "man -l gives no warning" test ! -s "$scratch/man.err"
zcat "$page" | groff -ww -z -man 2>"$scratch/groff.err"
check "groff -ww finds nothing to warn about" test ! -s "$scratch/groff.err"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES "EXIT STATUS"; do
  check "the page has its $section section" grep -q "^$section" "$scratch/man.txt"
done
for text in --adapter=NAME --dir=DIR --version Alt+C KDX.CFG atomic 255; do
  check "the page tells of $text" grep -qF -- "$text" "$scratch/man.txt"
done
if [ -s "$scratch/man.err" ] || [ -s "$scratch/groff.err" ]; then
  cat "$scratch/man.err" "$scratch/groff.err"
fi

# ------------------------------------------------ the installed command
# Run in tmux as a user would: it edits the KDX.CFG of the current
# directory, or of DIR, never one beside itself in bin/, and names the file
# it saved on standard error once the terminal is given back.
session=""
on_failure() {
  [ -z "$session" ] || tm capture-pane -p -t "$session" 2>/dev/null | sed 's/^/  | /'
}
shows() { tm capture-pane -p -t "$session" | grep -qF -- "$1"; }
ended() { wait_for shows "exit=$1"; }
press() { tm send-keys -t "$session" "$@"; }
key_line="ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit"
start() {  # start SESSION DIRECTORY COMMAND: standard error to DIRECTORY/../SESSION.err
  session=$1
  tm new-session -d -x 80 -y 24 -s "$1" -c "$2" \
    "sh -c 'env TERM=tmux-256color LANG=C.UTF-8 $3 2>\"$scratch/$1.err\"; echo exit=\$?; exec sleep 600'"
}
# Deletes the highlighted entry, quits and answers yes to the save.
delete_and_save() {
  press DC
  wait_for shows "Delete the highlighted item?"
  press -l y
  press Enter
  wait_for shows "$key_line"
  press Escape
  wait_for shows "Save Changes?"
  press -l y
  press Enter
}
installed="$prefix/bin/kdxcfg"
work="$scratch/work"
mkdir -p "$work"
{ cfg_line BAT 'CAT ~'; cfg_line TXT 'LESS ~'; } >"$work/KDX.CFG"
start here "$work" "'$installed'"
check "installed, in a directory with KDX.CFG: its entries are shown" wait_for shows "BAT  CAT ~"
delete_and_save
check "installed: exit code 0 after the save" ended 0
cfg_line TXT 'LESS ~' >"$scratch/here.expected"
check "installed: the current directory's KDX.CFG is saved" cmp "$scratch/here.expected" "$work/KDX.CFG"
check "installed: nothing is written beside the program" test "$(ls "$prefix/bin")" = kdxcfg
check "installed: standard error names the file saved" \
  test "$(cat "$scratch/here.err")" = "kdxcfg: saved $work/KDX.CFG"

# kdxcfg DIR, from elsewhere: a lower-case kdx.cfg there is the file.
other="$scratch/other dir"
mkdir -p "$other"
{ cfg_line PDF 'MUPDF ~'; cfg_line ZIP 'UNZIP -L ~'; } >"$other/kdx.cfg"
start there "$work" "'$installed' '\''$other'\''"
check "installed, kdxcfg DIR: the entries of DIR's kdx.cfg" wait_for shows "PDF  MUPDF ~"
delete_and_save
check "installed, kdxcfg DIR: exit code 0" ended 0
check "installed, kdxcfg DIR: kdx.cfg saved under its name, no second file" \
  test "$(ls "$other")" = kdx.cfg
check "installed, kdxcfg DIR: the table in it" grep -q '^ZIP  UNZIP -L ~' "$other/kdx.cfg"
check "installed, kdxcfg DIR: standard error names DIR's kdx.cfg" \
  test "$(cat "$scratch/there.err")" = "kdxcfg: saved $other/kdx.cfg"
check "installed, kdxcfg DIR: the current directory's KDX.CFG untouched" \
  cmp "$scratch/here.expected" "$work/KDX.CFG"

# Quit without a change: nothing saved, and it says so.
empty="$scratch/empty"
mkdir -p "$empty"
start nothing "$empty" "'$installed' --dir '\''$work'\''"
wait_for shows "TXT  LESS ~"
press Escape
check "installed, no change: Escape quits" ended 0
check "installed, no change: standard error says nothing was saved" \
  test "$(cat "$scratch/nothing.err")" = "kdxcfg: nothing was saved"
check "installed, no change: no file made in the current directory" test -z "$(ls -A "$empty")"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1
status=$?
check "cpack -G DEB succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$scratch/cpack.log"
deb=$(find "$scratch/package" -maxdepth 1 -name 'kdxcfg_*.deb' | head -n 1)
check "a kdxcfg_${version}_*.deb is made" test -n "$deb"
if [ -n "$deb" ]; then
  dpkg-deb --info "$deb" >"$scratch/info"
  check "the package names its ncurses dependency" grep -qE '^ Depends:.*libncursesw?[0-9]' "$scratch/info"
  check "the package's version" grep -qx " Version: $version" "$scratch/info"
  dpkg-deb -c "$deb" >"$scratch/contents"
  check "the package holds /usr/bin/kdxcfg" grep -q ' ./usr/bin/kdxcfg$' "$scratch/contents"
  for file in share/man/man1/kdxcfg.1.gz share/doc/kdxcfg/copyright share/doc/kdxcfg/changelog.gz; do
    check "the package holds /usr/$file" grep -q " ./usr/$file\$" "$scratch/contents"
  done
  check "the package has a maintainer with a mail address" grep -qE '^ Maintainer: .+ <[^@ ]+@[^@ ]+>$' "$scratch/info"
  for field in Section Priority; do
    check "the package has a $field" grep -qE "^ $field: [a-z]+\$" "$scratch/info"
  done
  check "the package holds the bash completion" \
    grep -q ' ./usr/share/bash-completion/completions/kdxcfg$' "$scratch/contents"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  binary="$scratch/unpacked/usr/bin/kdxcfg"
  check "the packaged kdxcfg --version" test "$("$binary" --version)" = "kdxcfg $version"
  check "the packaged kdxcfg is stripped" test -z "$(readelf -S "$binary" | grep -E ' \.(symtab|debug_info|comment) ')"
  check "the packaged kdxcfg has no rpath" test -z "$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')"
  check "the packaged kdxcfg binds now" grep -q 'Flags: NOW' <(readelf -d "$binary")

  # lintian, Debian's own: no error and no warning. Informational and
  # pedantic tags are shown, not counted.
  lintian --fail-on none --display-info --pedantic "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"
  status=$?
  check "lintian checks the package (exit $status)" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$scratch/lintian.err"
  sed 's/^/  lintian: /' "$scratch/lintian.txt"
  check "lintian finds no error and no warning" test -z "$(grep -E '^[EW]: ' "$scratch/lintian.txt")"
  # Every dependency the package names is a package this system knows.
  depends=$(sed -n 's/^ Depends: //p' "$scratch/info" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g')
  for name in $depends; do
    check "the dependency $name exists" dpkg-query -W "$name" >/dev/null 2>&1
  done
fi

# ------------------------------------------ the package installed by apt
# Installed into this machine as a user would install it, the command run
# and the manual page found, then purged: the machine is left as it was.
# Only as root (or with sudo that asks no password), and only where no
# kdxcfg is installed already, which is not this test's to remove.
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  sudo=none
fi
# dpkg's status of kdxcfg: empty when it knows none, or only as not installed.
kdxcfg_status() { dpkg-query -W -f='${Status}' kdxcfg 2>/dev/null | grep -v 'not-installed$'; }
installed_before=$(kdxcfg_status)
if [ -z "$deb" ]; then
  :
elif [ "${sudo[*]}" = none ]; then
  echo "install: SKIP apt-get install of the package: neither root nor a sudo without password"
elif [ -n "$installed_before" ] || [ -e /usr/bin/kdxcfg ]; then
  echo "install: SKIP apt-get install of the package: a kdxcfg is installed already ($installed_before)"
else
  chmod 755 "$scratch" "$scratch/package"  # apt reads a local package as its own user
  apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -q -o DPkg::Lock::Timeout=120 "$@" </dev/null
  }
  apt_get install "$deb" >"$scratch/apt-install.log" 2>&1
  status=$?
  check "apt-get install of the package succeeds" test "$status" -eq 0
  [ "$status" -eq 0 ] || tail -n 20 "$scratch/apt-install.log"
  check "apt-get installed kdxcfg $version" \
    test "$(dpkg-query -W -f='${Status} ${Version}' kdxcfg 2>/dev/null)" = "install ok installed $version"
  check "the installed /usr/bin/kdxcfg is found on PATH" test "$(command -v kdxcfg)" = /usr/bin/kdxcfg
  check "kdxcfg --version after apt-get install" test "$(kdxcfg --version 2>&1)" = "kdxcfg $version"
  check "man -w kdxcfg finds the page" test "$(man -w kdxcfg 2>&1)" = /usr/share/man/man1/kdxcfg.1.gz
  apt_get purge kdxcfg >"$scratch/apt-purge.log" 2>&1
  status=$?
  check "apt-get purge kdxcfg succeeds" test "$status" -eq 0
  [ "$status" -eq 0 ] || tail -n 20 "$scratch/apt-purge.log"
  check "after the purge, dpkg has no kdxcfg installed (status: $(kdxcfg_status))" test -z "$(kdxcfg_status)"
  for file in /usr/bin/kdxcfg /usr/share/man/man1/kdxcfg.1.gz /usr/share/doc/kdxcfg; do
    check "after the purge, $file is gone" test ! -e "$file"
  done
fi

# ------------------------------------- a package from a fresh build tree
# cpack builds what goes into the package and nothing else: no test, no
# fixture, no DOS program, not the build tree's own kdxcfg.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
fresh="$scratch/fresh"
cmake -S "$source_dir" -B "$fresh" >"$scratch/fresh.log" 2>&1
check "a fresh build tree is configured" test $? -eq 0
began=$(date +%s)
(cd "$fresh" && cpack -G DEB -B "$fresh/package") >>"$scratch/fresh.log" 2>&1
status=$?
echo "install: cpack -G DEB in a fresh build tree took $(($(date +%s) - began)) s"
check "cpack -G DEB in a fresh build tree succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || tail -n 30 "$scratch/fresh.log"
check "the fresh package is made" test -n "$(find "$fresh/package" -maxdepth 1 -name 'kdxcfg_*.deb')"
check "the installed command was built" test -x "$fresh/install-bin/kdxcfg"
for unbuilt in test_pc test_editor kdxcfg KDXCFG.EXE KDXTEST.EXE tests/e2e/screen_fixture; do
  check "cpack did not build $unbuilt" test ! -e "$fresh/$unbuilt"
done

finish install
