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
# for the fuzz targets, node and npm for DOSBox-X (npm's emulators, at the
# version that tests/dos/dosbox_x/package-lock.json pins, installed with npm
# ci into build/dosbox-x), and what the benchmark's smoke run needs; bench:
# the benchmark's: python3-pyte, valgrind, dialog and whiptail).
set -euo pipefail
cd "$(dirname "$0")/.."
need=(cmake g++ make libncurses-dev libgtest-dev libgmock-dev)
if [ "${1:-test}" = test ]; then
  need+=(clang-format tmux clang dosbox xvfb xdotool x11-apps dosfstools mtools xterm x11-xserver-utils man-db groff dpkg-dev
    strace bash-completion libclang-rt-14-dev libfuzzer-14-dev zip unzip file lintian)
  # A machine may have its own node and npm, not Debian's packages.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
if [ "${1:-test}" = test ] || [ "${1:-test}" = bench ]; then
  need+=(python3 python3-pyte valgrind dialog whiptail)
fi
missing=()
for package in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
install_packages() {
  echo "Installing $*" >&2
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "Missing packages: $*; install them (apt-get install $*) and try again." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" </dev/null
}
[ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"

# DOSBox-X for the DOS tests, again only when its lock file changed.
if [ "${1:-test}" = test ]; then
  lock=tests/dos/dosbox_x/package-lock.json
  modules=build/dosbox-x
  if ! cmp -s "$lock" "$modules/package-lock.json" ||
    [ ! -f "$modules/node_modules/emulators/dist/wdosbox-x.wasm" ]; then
    echo "Installing DOSBox-X (npm ci in $modules)" >&2
    mkdir -p "$modules"
    cp tests/dos/dosbox_x/package.json "$lock" "$modules/"
    (cd "$modules" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
  fi
fi
