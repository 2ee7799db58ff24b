#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing. Usage: tools/deps.sh [build|test|bench]  (build: enough to run
# kdxcfg; test: also clang-format for the format check, tmux for the
# end-to-end tests, clang for the DOS program, DOSBox with Xvfb, xdotool and
# xwd for its tests, dosfstools and mtools for the floppy images of its
# fault and power-failure tests and the DOS package's floppy, zip and unzip
# for its KDXCFG.ZIP, file for looking at the floppy, xterm for the
# real-terminal test, man-db and groff for the manual page, dpkg-dev for the
# Debian package's dependencies and lintian for judging the package, strace
# for slowing a save down and recording DOSBox's writes to a floppy image,
# bash-completion for the completion's test, clang's runtime and libFuzzer
# for the fuzz targets,
# and what the benchmark's smoke run needs; bench: the benchmark's:
# python3-pyte, valgrind, dialog and whiptail).
set -euo pipefail
need=(cmake g++ make libncurses-dev libgtest-dev libgmock-dev)
if [ "${1:-test}" = test ]; then
  need+=(clang-format tmux clang dosbox xvfb xdotool x11-apps dosfstools mtools xterm x11-xserver-utils man-db groff dpkg-dev
    strace bash-completion libclang-rt-14-dev libfuzzer-14-dev zip unzip file lintian)
fi
if [ "${1:-test}" = test ] || [ "${1:-test}" = bench ]; then
  need+=(python3 python3-pyte valgrind dialog whiptail)
fi
missing=()
for package in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "Missing packages: ${missing[*]}; install them (apt-get install ${missing[*]}) and try again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
