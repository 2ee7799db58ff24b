#!/usr/bin/env bash
# The host program's options, run without a terminal: for each argument
# vector the exit code and the first line it prints, on standard output for
# --help and --version, on standard error for the rest. An option that is
# accepted gets as far as the terminal, which is not there.
# Usage: options_test.sh PATH-TO-kdxcfg VERSION
set -uo pipefail
program=${1:?usage: options_test.sh PATH-TO-kdxcfg VERSION}
version=${2:?usage: options_test.sh PATH-TO-kdxcfg VERSION}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/../lib/check.sh"

missing="$scratch/no such dir"
touch "$scratch/a file"
mkdir -p "$scratch/a\\b"
no_terminal="kdxcfg: standard input is not a terminal"

# Runs one argument vector; the first line must go to STREAM (out or err),
# and nothing to the other.
run_case() {  # run_case CODE STREAM FIRST-LINE ARGUMENT...
  local code=$1 stream=$2 first=$3
  shift 3
  "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  local got=$?
  local other=out
  [ "$stream" = out ] && other=err
  local line
  line=$(head -n 1 "$scratch/$stream")
  if [ "$got" = "$code" ] && [ "$line" = "$first" ] && [ ! -s "$scratch/$other" ]; then
    pass
  else
    fail "kdxcfg $*: exit code $got (wanted $code), first line on std$stream:"
    echo "  got:    $line"
    echo "  wanted: $first"
    [ ! -s "$scratch/$other" ] || echo "  and on std$other: $(head -n 1 "$scratch/$other")"
  fi
}

adapters="mda hercules cga ega ega-mono mcga mcga-mono vga vga-mono ega-mda-primary"
adapters+=" ega-mono-mda-primary vga-mono-display vga-mode7"
run_case 0 out "Usage: kdxcfg [OPTION]... [DIR]" --help
run_case 0 out "Usage: kdxcfg [OPTION]... [DIR]" -h
run_case 0 out "Usage: kdxcfg [OPTION]... [DIR]" --dir="$missing" --help
run_case 0 out "Usage: kdxcfg [OPTION]... [DIR]" --set --help TXT
run_case 0 out "kdxcfg $version" --version
run_case 0 out "kdxcfg $version" --vers
run_case 255 err "$no_terminal" --adapter=hercules
run_case 255 err "$no_terminal" --adapter vga-mono
run_case 255 err "$no_terminal" --dir="$scratch"
run_case 255 err "$no_terminal" --dir "$scratch"
run_case 2 err "kdxcfg: unknown adapter 'nope' for --adapter; one of: ${adapters}" --adapter=nope
run_case 2 err "kdxcfg: unknown adapter 'VGA' for --adapter; one of: ${adapters}" --adapter=VGA
run_case 2 err "kdxcfg: option '--adapter' needs a value" --adapter
run_case 2 err "kdxcfg: --dir: $missing: No such file or directory" --dir="$missing"
run_case 2 err "kdxcfg: --dir: $scratch/a file: not a directory" --dir="$scratch/a file"
run_case 2 err "kdxcfg: --dir needs a directory" --dir=
run_case 2 err "kdxcfg: option '--dir' needs a value" --dir
run_case 2 err "kdxcfg: unknown option '--bogus'" --bogus
run_case 2 err "kdxcfg: unknown option '--bogus'" --bogus=1
run_case 2 err "kdxcfg: unknown option '-x'" -x
run_case 2 err "kdxcfg: unknown option '-x'" -hx
run_case 2 err "kdxcfg: option '--version' takes no value" --version=2
run_case 2 err "kdxcfg: option '--help' takes no value" --help=all
# DIR alone is --dir DIR; one directory only.
run_case 255 err "$no_terminal" "$scratch"
run_case 255 err "$no_terminal" -- "$scratch"
run_case 255 err "$no_terminal" --adapter=cga "$scratch"
run_case 2 err "kdxcfg: $missing: No such file or directory" "$missing"
run_case 2 err "kdxcfg: $scratch/a file: not a directory (give the directory that holds KDX.CFG)" "$scratch/a file"
run_case 2 err "kdxcfg: --help: No such file or directory" -- --help
run_case 2 err "kdxcfg: unexpected argument '$scratch'; the directory is given by --dir already" --dir="$scratch" "$scratch"
run_case 2 err "kdxcfg: unexpected argument 'two'; kdxcfg takes one DIR, the directory of KDX.CFG" "$scratch" two
run_case 255 err "kdxcfg: --dir: cannot use a path that holds a backslash" --dir="$scratch/a\\b"
# The commands without the screen: one at a time, with their operands, then
# one DIR; nothing is read or written when they are refused.
run_case 2 err "kdxcfg: --list and --set cannot go together; give one command" --list --set A B
run_case 2 err "kdxcfg: --set needs EXT and VIEWER" --set TXT
run_case 2 err "kdxcfg: --delete needs EXT" --verbose --delete
run_case 2 err "kdxcfg: unexpected argument 'x'; --list takes one DIR" --list "$scratch" x
run_case 2 err "kdxcfg: unexpected argument 'x'; --set takes EXT and VIEWER, then one DIR" \
  --set TXT 'LIST ~' "$scratch" x
run_case 2 err "kdxcfg: unexpected argument '$scratch'; the directory is given by --dir already" \
  --dir="$scratch" --check "$scratch"
run_case 2 err "kdxcfg: $missing: No such file or directory" --set TXT 'LIST ~' "$missing"
run_case 2 err "kdxcfg: --adapter is of no use with --check, which shows no screen" --adapter=cga --check
run_case 2 err "kdxcfg: --verbose goes with --list, --set, --delete or --check" --verbose
run_case 2 err "kdxcfg: option '--check' takes no value" --check=all
run_case 2 err "kdxcfg: unknown option '--ver'" --ver

check "a refused --dir is not created" test ! -e "$missing"
check "no KDX.CFG anywhere" test -z "$(find "$scratch" -name KDX.CFG)"
"$program" --help >"$scratch/help"
check "--help has under 25 lines" test "$(wc -l <"$scratch/help")" -lt 25
check "--help is at most 79 columns wide" test "$(awk '{ if (length > n) n = length } END { print n }' "$scratch/help")" -le 79
for name in $adapters; do
  check "--help lists --adapter=$name" grep -qw -- "$name" "$scratch/help"
done
for name in --list --check "--set EXT VIEWER" "--delete EXT" --verbose; do
  check "--help tells of $name" grep -qF -- "$name" "$scratch/help"
done
"$program" --bogus >/dev/null 2>"$scratch/err"
check "an unknown option points to --help" \
  test "$(sed -n 2p "$scratch/err")" = "Try 'kdxcfg --help' for more information."

finish options
