#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then looks at what a user gets: the manual page as man shows it (without
# a warning from groff), the installed program's --version, the installed
# command run in tmux where the user's KDX.CFG is (and with DIR) with its
# line on standard error, the package's dependencies and contents, the
# program run from the unpacked package, and a package made from a fresh
# build tree building only what goes into it.
# Usage: install_test.sh BUILD-DIR VERSION
set -uo pipefail
build=${1:?usage: install_test.sh BUILD-DIR VERSION}
version=${2:?usage: install_test.sh BUILD-DIR VERSION}
scratch=$(mktemp -d)
source "$(dirname "$0")/tmux_lib.sh" install

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
check "bin/kdxcfg is installed, executable" test -x "$prefix/bin/kdxcfg"
page="$prefix/share/man/man1/kdxcfg.1"
check "share/man/man1/kdxcfg.1 is installed" test -f "$page"
check "the installed kdxcfg --version" test "$("$prefix/bin/kdxcfg" --version)" = "kdxcfg $version"
check "the bash completion is installed where bash-completion looks" \
  test -f "$prefix/share/bash-completion/completions/kdxcfg"

MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" </dev/null
check "man -l renders the page" test $? -eq 0
check "man -l gives no warning" test ! -s "$scratch/man.err"
groff -ww -z -man "$page" 2>"$scratch/groff.err"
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
cfg_line() { printf '%-3s  %-60s\r\n' "$1" "$2"; }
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
  check "the package holds the manual page" grep -q ' ./usr/share/man/man1/kdxcfg.1$' "$scratch/contents"
  check "the package holds the bash completion" \
    grep -q ' ./usr/share/bash-completion/completions/kdxcfg$' "$scratch/contents"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check "the packaged kdxcfg --version" \
    test "$("$scratch/unpacked/usr/bin/kdxcfg" --version)" = "kdxcfg $version"
  # Every dependency the package names is a package this system knows.
  depends=$(sed -n 's/^ Depends: //p' "$scratch/info" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g')
  for name in $depends; do
    check "the dependency $name exists" dpkg-query -W "$name" >/dev/null 2>&1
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
