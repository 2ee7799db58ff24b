#!/usr/bin/env bash
# The two-machine fuzzer's comparison can fail: the same cases with
# twin_host behind a wrapper that changes one thing of the host's result
# (the cursor, a cell, a page fewer, the exit code, the screen left at the
# end, KDX.CFG, a file left over) must each be reported as a difference with its cause, and the
# unchanged host as none.
#
#   twin_fuzz_oracle_test.sh KDXTEST.EXE twin_host FAULTS.EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
program="$1"
twin_host="$2"
faults="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# oracle_case NAME EXPECTED CHANGE: EXPECTED is text the report must hold ("" for
# a run without difference); CHANGE runs in the host's case directory after
# twin_host, with its exit code in $code.
oracle_case() {
  local name="$1" expected="$2" change="$3" status=0
  cat >"$work/$name.sh" <<WRAPPER
#!/usr/bin/env bash
"$twin_host" "\$@" && code=0 || code=\$?
cd "\$1"
$change
exit \$code
WRAPPER
  chmod +x "$work/$name.sh"
  python3 "$here/twin_fuzz.py" --program "$program" --host "$work/$name.sh" --faults "$faults" --count 4 --seed 1 \
    --jobs 1 --out "$work/out-$name" >"$work/$name.log" 2>&1 || status=$?
  if [ -z "$expected" ]; then
    if [ $status = 0 ]; then
      pass
      echo "ok: $name: no difference"
    else
      fail "$name: differences reported: $(grep -v '^  *|' "$work/$name.log" | head -8)"
    fi
  elif [ $status != 1 ] || ! grep -qF -- "$expected" "$work/$name.log"; then
    fail "$name: exit status $status, no \"$expected\" in: $(grep -v '^  *|' "$work/$name.log" | head -8)"
  elif [ "$(ls "$work/out-$name" | wc -l)" != 4 ]; then
    fail "$name: not every differing case kept: $(ls "$work/out-$name")"
  else
    pass
    echo "ok: $name: reported ($expected)"
  fi
}

oracle_case unchanged "" ""
oracle_case cursor "first byte that differs: 0 (header byte 0)" \
  "printf '\\x63' | dd of=PAGES.DMP bs=1 seek=0 conv=notrunc status=none"
oracle_case cell "(row 25, column 80, attribute)" \
  "size=\$(stat -c %s PAGES.DMP); printf '\\x00' | dd of=PAGES.DMP bs=1 seek=\$((size - 1)) conv=notrunc status=none"
oracle_case page_fewer "the pages differ" "truncate -s -4004 PAGES.DMP"
oracle_case exit_code "exit code: DOS" "code=3"
oracle_case screen "the screen left at the end differs" "printf 'X' | dd of=SCREEN.TXT bs=1 seek=81 conv=notrunc status=none"
oracle_case config "KDX.CFG differs" "printf 'X' >>KDX.CFG"
oracle_case leftover "files left: DOS" ": >KDXCFG.\\\$\\\$\\\$"

finish "twin fuzzer oracle"
