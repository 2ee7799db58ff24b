#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then looks at what a user gets: the manual page as man shows it (without
# a warning from groff), the installed program's --version, the package's
# dependencies and contents, and the program run from the unpacked package.
# Usage: install_test.sh BUILD-DIR VERSION
set -uo pipefail
build=${1:?usage: install_test.sh BUILD-DIR VERSION}
version=${2:?usage: install_test.sh BUILD-DIR VERSION}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/check_lib.sh"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
check "bin/kdxcfg is installed, executable" test -x "$prefix/bin/kdxcfg"
page="$prefix/share/man/man1/kdxcfg.1"
check "share/man/man1/kdxcfg.1 is installed" test -f "$page"
check "the installed kdxcfg --version" test "$("$prefix/bin/kdxcfg" --version)" = "kdxcfg $version"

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
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check "the packaged kdxcfg --version" \
    test "$("$scratch/unpacked/usr/bin/kdxcfg" --version)" = "kdxcfg $version"
  # Every dependency the package names is a package this system knows.
  depends=$(sed -n 's/^ Depends: //p' "$scratch/info" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g')
  for name in $depends; do
    check "the dependency $name exists" dpkg-query -W "$name" >/dev/null 2>&1
  done
fi

finish install
