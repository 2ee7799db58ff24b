#!/usr/bin/env bash
# Compiles every core file (src/editor, src/toolkit, src/services, and the
# headers they share) for the 16-bit freestanding target of the DOS build,
# with no include path but the compiler's own freestanding headers and src/.
# Then checks that the objects together need no symbol that is neither
# defined among them nor declared in src/pc/pc.h (memcpy, memmove and memset
# aside, which the compiler may call and the DOS program defines):
# no operator new, no malloc, no C++ runtime.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cxx=${FREESTANDING_CXX:-clang++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

resource=$("$cxx" -print-resource-dir)
flags=(--target=i386-unknown-none -m16 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -Os
       -Wall -Wextra -Werror -nostdinc -isystem "$resource/include" -I "$root/src")

failed=0
mapfile -t sources < <(cd "$root" && ls src/editor/*.cpp src/toolkit/*.cpp src/services/*.cpp 2>/dev/null || true)
mapfile -t headers < <(cd "$root" && ls src/pc/pc.h src/pc/ibm_pc.h src/text.h src/keys.h src/editor/*.h src/toolkit/*.h src/services/*.h 2>/dev/null || true)
if [ ${#sources[@]} -eq 0 ]; then
  echo "freestanding: no core source files found under $root/src" >&2
  exit 1
fi

for file in "${headers[@]}"; do
  if ! "$cxx" "${flags[@]}" -Wno-pragma-once-outside-header -x c++ -fsyntax-only "$root/$file"; then
    echo "freestanding: header $file does not compile" >&2
    failed=1
  fi
done
for file in "${sources[@]}"; do
  object="$work/$(echo "$file" | tr / _).o"
  if ! "$cxx" "${flags[@]}" -c "$root/$file" -o "$object"; then
    echo "freestanding: $file does not compile" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

objects=("$work"/*.o)
nm --defined-only "${objects[@]}" | awk 'NF==3 {print $3}' | sort -u >"$work/defined"
nm --undefined-only "${objects[@]}" | awk 'NF>=2 && $1=="U" {print $2}' | sort -u >"$work/undefined"
missing=0
while read -r symbol; do
  grep -qxF "$symbol" "$work/defined" && continue
  case "$symbol" in memcpy|memmove|memset) continue ;; esac
  name=$(echo "$symbol" | c++filt | sed -E 's/\(.*//; s/.*:://')
  if grep -qE "\b$name\(" "$root/src/pc/pc.h"; then continue; fi
  echo "freestanding: the core needs '$(echo "$symbol" | c++filt)', which neither the core nor pc/pc.h provides" >&2
  missing=1
done <"$work/undefined"
[ $missing -eq 0 ] || exit 1
echo "freestanding: ${#sources[@]} core files compiled for the 16-bit target; every symbol they need is the core's or pc/pc.h's"
