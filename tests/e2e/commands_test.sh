#!/usr/bin/env bash
# The commands without the screen (--list, --set, --delete, --check) on real
# files, each run as a script runs it: no terminal on any stream, no TERM.
# First a table of cases, each in a fresh directory: the files before, the
# command, its exit code, standard output and standard error exactly, and
# the files after (byte for byte, or untouched). Then a script that sets
# 500 entries and lists them back; the interactive program (in tmux)
# showing the entries the commands wrote as --list prints them; and the
# bash completion, sourced in bash and asked for completions.
# Usage: commands_test.sh PATH-TO-kdxcfg PATH-TO-COMPLETION-SCRIPT
set -uo pipefail
program=$(realpath "${1:?usage: commands_test.sh PATH-TO-kdxcfg PATH-TO-COMPLETION-SCRIPT}")
completion=$(realpath "${2:?usage: commands_test.sh PATH-TO-kdxcfg PATH-TO-COMPLETION-SCRIPT}")
# In memory where there is a tmpfs: 500 saves, each made durable, are slow
# on a disk.
scratch=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
source "$(dirname "$0")/tmux_lib.sh" commands  # and LC_ALL=C.UTF-8
source "$(dirname "$0")/../lib/kdx_cfg.sh"  # cfg_line

# Runs kdxcfg as a script would: no terminal, no TERM. An argument list may
# start with NAME=VALUE settings of the environment (a locale).
code=0
kdx() {
  local settings=()
  while [[ ${1:-} =~ ^[A-Z_]+= ]]; do
    settings+=("$1")
    shift
  done
  env -u TERM "${settings[@]}" "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  code=$?
}

# What a directory holds, names, modes and bytes: equal when untouched.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %s\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r cat) | md5sum
}

# ------------------------------------------------------------- the files
# Each writes KDX.CFG (or what stands for it) into the directory $1.
none() { :; }
two() { { cfg_line BAT 'CAT ~'; cfg_line TXT 'LIST ~'; } >"$1/KDX.CFG"; }
# Unsorted, LF line ends, a lower-case name.
unsorted_lf() { printf 'ZIP  UNZIP ~\nBAT  CAT ~\n' >"$1/kdx.cfg"; }
# What the screen shows as glyphs: 01h, B3h and 82h; a NUL; trailing blanks;
# the lines out of order.
glyphs() {
  {
    printf 'TXT  LIST \x01 \xb3 ~ caf\x82\0   \r\n'
    printf '#    LIST ~\r\n'
    printf 'GIF  SHOWPIC ~ /NOF\r\n'
  } >"$1/KDX.CFG"
}
readonly_file() { two "$1" && chmod a-w "$1/KDX.CFG"; }
directory_named() { mkdir "$1/KDX.CFG"; }
full() {  # extensions A00 to E99
  local i letters=(A B C D E)
  for ((i = 0; i < 500; i++)); do
    cfg_line "${letters[i / 100]}$(printf '%02d' $((i % 100)))" "V$i ~"
  done >"$1/KDX.CFG"
}
over_full() { full "$1" && cfg_line ZZZ 'ONE TOO MANY' >>"$1/KDX.CFG"; }
sample() { cp "$(dirname "$0")/../../tools/KDX.CFG.sample" "$1/KDX.CFG"; }
# For --check: a line for each rule, and a Ctrl+Z with bytes after it.
messy() {
  {
    cfg_line TXT 'LIST.COM ~'
    printf 'TXTLIST.COM\n'
    printf 'GIF  VIEW\t~\0X\r'
    printf 'txt  A\r\n'
    printf '\r\n'
    printf 'GIF  OTHER%60s\r\n' TAIL
    printf '     \x1b[31M\r\n'
    printf '#\x1aJUNK'
  } >"$1/KDX.CFG"
}
messy_report="@/KDX.CFG:2: ends in LF alone, not CR LF (a save writes CR LF)
@/KDX.CFG:2: has 11 characters, not 65: it is read as if filled up with blanks
@/KDX.CFG:2: characters 4 and 5 are \"LI\", not blanks: dropped, so the viewer is read as \"ST.COM\"
@/KDX.CFG:2: the extension \"TXT\" comes again (first on line 1): an Add of it is refused
@/KDX.CFG:3: ends in CR alone, not CR LF (a save writes CR LF)
@/KDX.CFG:3: has 13 characters, not 65: it is read as if filled up with blanks
@/KDX.CFG:3: holds a tab (column 10), taken as one character, not as blanks
@/KDX.CFG:3: holds a NUL (column 12), which a save writes as a blank
@/KDX.CFG:4: has 6 characters, not 65: it is read as if filled up with blanks
@/KDX.CFG:4: the extension \"txt\" has lower-case letters, which an Edit turns into capitals
@/KDX.CFG:5: is empty: it is read as an entry of blanks, no extension and no viewer
@/KDX.CFG:6: has 70 characters, not 65: characters 66 to 70 are dropped: \" TAIL\"
@/KDX.CFG:6: the extension \"GIF\" comes again (first on line 3): an Add of it is refused
@/KDX.CFG:7: has 10 characters, not 65: it is read as if filled up with blanks
@/KDX.CFG:7: holds the control character 1Bh (column 6)
@/KDX.CFG:7: the extension is empty
@/KDX.CFG:8: has no line end (a save writes CR LF)
@/KDX.CFG:8: has 1 character, not 65: it is read as if filled up with blanks
@/KDX.CFG:8: the viewer is empty
@/KDX.CFG:8: a Ctrl+Z (column 2) ends the file: the 4 bytes after it are never read"

# The files expected after a case, written into $1 the same way.
txt_made() { cfg_line TXT 'LIST.COM ~ /C' >"$1/KDX.CFG"; }
txt_viewed() { { cfg_line BAT 'CAT ~'; cfg_line TXT 'VIEW ~'; } >"$1/KDX.CFG"; }
gif_added() { { cfg_line BAT 'CAT ~'; cfg_line GIF 'SHOWPIC ~'; cfg_line ZIP 'UNZIP ~'; } >"$1/kdx.cfg"; }
bat_left() { cfg_line BAT 'CAT ~' >"$1/KDX.CFG"; }

glyph_list=$'#\tLIST ~\nGIF\tSHOWPIC ~ /NOF\nTXT\tLIST ☺ │ ~ café'
# The C locale has no such glyphs: the screen's ASCII stand-ins.
ascii_list=$'#\tLIST ~\nGIF\tSHOWPIC ~ /NOF\nTXT\tLIST o | ~ cafe'
long_viewer=$(printf 'V%.0s' {1..61})
read_only="Path/File access error
kdxcfg: cannot write @/KDX.CFG: it is read-only (its owner may not write it)"

# ------------------------------------------------------------- the cases
# t NAME BEFORE CODE OUT ERR AFTER ARGUMENT...: runs kdxcfg ARGUMENT... DIR
# in a fresh DIR made by BEFORE. OUT and ERR are the whole of standard
# output and standard error, @ standing for DIR; AFTER makes the files that
# DIR must then hold (byte for byte, nothing else), or is "same": untouched.
case_number=0
t() {
  local name=$1 before=$2 wanted=$3 out=$4 err=$5 after=$6
  shift 6
  case_number=$((case_number + 1))
  local dir="$scratch/case$case_number" expected="$scratch/expected$case_number"
  mkdir -p "$dir" "$expected"
  "$before" "$dir"
  local was
  was=$(snapshot "$dir")
  local arguments=("$@")
  kdx "${arguments[@]}" "$dir"
  local problems=()
  [ "$code" = "$wanted" ] || problems+=("exit code $code, not $wanted")
  [ "$(cat "$scratch/out")" = "${out//@/$dir}" ] || problems+=("standard output differs")
  [ "$(cat "$scratch/err")" = "${err//@/$dir}" ] || problems+=("standard error differs")
  if [ "$after" = same ]; then
    [ "$(snapshot "$dir")" = "$was" ] || problems+=("the directory was changed")
  else
    "$after" "$expected"
    [ "$(snapshot "$dir")" = "$(snapshot "$expected")" ] || problems+=("the files differ")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    pass
  else
    fail "$name (kdxcfg ${arguments[*]} DIR): ${problems[*]}"
    echo "  stdout: $(head -c 600 "$scratch/out")"
    echo "  stderr: $(head -c 600 "$scratch/err")"
    if [ -d "$dir" ]; then ls -lA "$dir" | sed 's/^/  /'; fi
  fi
}

# --set: creates, replaces, adds in order; saves under the name found.
t "--set with no KDX.CFG makes a one-line file" none 0 "" "" txt_made --set txt 'list.com ~ /c'
check "that file is 67 bytes" test "$(stat -c %s "$scratch/case1/KDX.CFG")" = 67
t "--set of an existing extension replaces its viewer" two 0 "" "" txt_viewed --set Txt 'VIEW ~'
t "--set adds in order, with CR LF, keeping kdx.cfg's name" unsorted_lf 0 "" "" gif_added \
  --set gif 'showpic ~'
t "--verbose names the file saved" two 0 "" "kdxcfg: saved @/KDX.CFG" txt_viewed \
  --verbose --set TXT 'VIEW ~'
# --list: the main screen's order and glyphs.
t "--list prints the main screen's lines, in order" glyphs 0 "$glyph_list" "" same --list
t "--list in the C locale prints the screen's stand-ins" glyphs 0 "$ascii_list" "" same \
  LC_ALL=C --list
t "--list without KDX.CFG: an empty table" none 0 "" "kdxcfg: no KDX.CFG in @: the table is empty" \
  none --list
# --delete.
t "--delete removes the entry" two 0 "" "" bat_left --delete txt
t "--delete of an extension not in the table" two 1 "" \
  'kdxcfg: --delete: no entry with the extension "GIF" in @/KDX.CFG' same --delete gif
t "--delete without KDX.CFG" none 1 "" \
  'kdxcfg: --delete: no entry with the extension "GIF" in @/KDX.CFG' none --delete gif
# Each refusal of --set leaves everything as it was.
t "--set refuses an extension of 4" two 2 "" \
  "kdxcfg: --set: the extension has 4 characters; its field takes 3" same --set ABCD 'X ~'
t "--set refuses an empty extension" two 2 "" "kdxcfg: --set: the extension is empty" same \
  --set '' 'X ~'
t "--set refuses a blank extension" none 2 "" "kdxcfg: --set: the extension is empty" none \
  --set '  ' 'X ~'
t "--set refuses a viewer of 61" two 2 "" \
  "kdxcfg: --set: the viewer has 61 characters; its field takes 60" same --set TXT "$long_viewer"
t "--set refuses what code page 437 does not have" two 2 "" \
  "kdxcfg: --set: the viewer holds U+20AC, which code page 437 does not have" same --set TXT 'A €'
t "--set refuses a control character's glyph" two 2 "" \
  "kdxcfg: --set: the viewer holds a control character (code page 437's 01h), which a field does not take" \
  same --set TXT 'A ☺'
t "--set refuses a tab" two 2 "" \
  "kdxcfg: --set: the viewer holds a control character (U+0009), which a field does not take" \
  same --set TXT $'A\t~'
t "--set refuses what is no UTF-8" two 2 "" \
  "kdxcfg: --set: the extension holds the byte FFh, which is no character of the locale's UTF-8" \
  same --set $'\xff' 'X ~'
t "--set reads the locale's characters: é in the C locale" two 2 "" \
  "kdxcfg: --set: the viewer holds U+00C3, which code page 437 does not have" same \
  LC_ALL=C --set TXT 'CAFé'
t "--set refuses a new entry in a full table" full 2 "" \
  "kdxcfg: --set: the table is full (500 entries) in @/KDX.CFG; delete one first" same \
  --set NEW 'X ~'
t "--set on a read-only KDX.CFG: a file error" readonly_file 255 "" "$read_only" same \
  --set GIF 'X ~'
t "--verbose adds the closing line to a file error" readonly_file 255 "" \
  "$read_only
kdxcfg: nothing was saved" same --verbose --delete bat
t "--set where KDX.CFG is a directory: a file error" directory_named 255 "" \
  "Path/File access error
kdxcfg: cannot write @/KDX.CFG: it is not a regular file" same --set GIF 'X ~'
t "--list of a file of 501 lines: refused" over_full 255 "" "KDX.CFG has more than 500 entries" \
  same --list
# --check.
t "--check on a file the program wrote" two 0 "" "" same --check
t "--check on the sample KDX.CFG" sample 0 "" "" same --check
t "--check on a messy file" messy 1 "$messy_report" "" same --check
t "--check of 501 lines" over_full 1 \
  "@/KDX.CFG:501: the file has 501 lines: the program takes at most 500 and refuses the file" "" \
  same --check
t "--check without KDX.CFG" none 1 "@/KDX.CFG: no such file: kdxcfg starts with an empty table" "" \
  none --check
t "--check where KDX.CFG is a directory" directory_named 1 \
  "@/KDX.CFG: no ordinary file: kdxcfg starts with an empty table" "" same --check

# ------------------------------------------ 500 entries set by a script
# Extensions A00 to E99 in an order of their own, viewers with code page
# 437 glyphs; each --set loads and saves the whole table.
dir="$scratch/five-hundred"
mkdir -p "$dir"
: >"$scratch/wanted"
failures=0
letters=(A B C D E)
for ((i = 0; i < 500; i++)); do
  n=$(((i * 7) % 500))
  ext=${letters[n / 100]}$(printf '%02d' $((n % 100)))
  kdx --set "$ext" "VIEW$n ~ │ é" "$dir"
  [ "$code" = 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] || failures=$((failures + 1))
  printf '%s\tVIEW%s ~ │ é\n' "$ext" "$n" >>"$scratch/wanted"
done
check "500 --set in a row succeed, silently" test "$failures" = 0
kdx --list "$dir"
LC_ALL=C sort "$scratch/wanted" >"$scratch/wanted.sorted"
check "--list gives the 500 entries back, in order" cmp "$scratch/out" "$scratch/wanted.sorted"
check "the file is 500 lines of 67 bytes" test "$(stat -c %s "$dir/KDX.CFG")" = $((500 * 67))
kdx --check "$dir"
check "--check finds nothing in it" test "$code" = 0 -a ! -s "$scratch/out"
was=$(snapshot "$dir")
kdx --set F00 'ONE TOO MANY' "$dir"
check "a 501st entry is refused (exit code 2)" test "$code" = 2
check "the refused 501st leaves the file byte for byte" test "$(snapshot "$dir")" = "$was"
kdx --set A07 'REPLACED ~' "$dir"
check "a full table still takes a replacement" test "$code" = 0
kdx --list "$dir"
check "the replacement is in place" grep -qx $'A07\tREPLACED ~' "$scratch/out"

# ----------------------------------------------- a signal during the save
# As in the editor, SIGTERM during the save lets it finish, then ends the
# command as that signal. The save is held up in strace's delay of fsync.
if strace -o /dev/null true 2>/dev/null; then
  dir="$scratch/signal"
  mkdir -p "$dir"
  cfg_line BAT 'CAT ~' >"$dir/KDX.CFG"
  env -u TERM strace -f -qq -e signal=none -o "$scratch/signal.trace" -e trace=fsync \
    -e inject=fsync:delay_enter=1500000 \
    sh -c 'echo $$ >"$1"; exec "$2" --set TXT "LIST ~" "$3"' sh "$scratch/signal.pid" \
    "$program" "$dir" </dev/null >"$scratch/out" 2>"$scratch/err" &
  tracer=$!
  check "the save has begun (its fsync is held up)" wait_for grep -qs 'fsync(' "$scratch/signal.trace"
  kill -TERM "$(cat "$scratch/signal.pid")"
  wait "$tracer"
  ended=$?
  check "then the command ends as SIGTERM" test "$ended" = 143
  { cfg_line BAT 'CAT ~'; cfg_line TXT 'LIST ~'; } >"$scratch/signal.expected"
  check "after the save was finished" cmp "$scratch/signal.expected" "$dir/KDX.CFG"
  check "and nothing is left beside KDX.CFG" test "$(ls -A "$dir")" = KDX.CFG
else
  echo "SKIP: the signal during a save: strace cannot trace processes here"
fi

# --------------------------- the interactive program shows what they wrote
dir="$scratch/shown"
mkdir -p "$dir"
for entry in $'txt\tlist.com ~' $'gif\tshowpic ~ /nof' $'#\tLIST.COM ~' $'É\tVIEW │ ~' \
  $'bat\tCAT ~'; do
  kdx --set "${entry%%$'\t'*}" "${entry#*$'\t'}" "$dir"
done
kdx --delete GIF "$dir"
kdx --list "$dir"
cp "$scratch/out" "$scratch/shown.list"
session=shown
on_failure() { tm capture-pane -p -t "$session" 2>/dev/null | cat -n | sed 's/^/  /'; }
shows() { tm capture-pane -p -t "$session" | grep -qF -- "$1"; }
tm new-session -d -x 80 -y 25 -s "$session" -c "$dir" \
  "sh -c 'env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 \"$program\" \"$dir\"; echo exit=\$?; exec sleep 600'"
key_line="ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit"
check "the program starts on what the commands wrote" wait_for shows "$key_line"
# The list's rows from row 5, column 5: EXT, two blanks, VIEWER.
row=5
while IFS=$'\t' read -r ext viewer; do
  line=$(tm capture-pane -p -t "$session" | sed -n "${row}p")
  shown="${line:4:65}"
  shown="${shown%"${shown##*[! ]}"}"
  padding="   "
  check "row $row shows --list's line $((row - 4)): $ext $viewer" \
    test "$shown" = "$ext${padding:${#ext}}  $viewer"
  row=$((row + 1))
done <"$scratch/shown.list"
check "the program shows 4 entries, as --list does" test "$row" = 9
tm send-keys -t "$session" Escape
check "Escape quits without a question" wait_for shows "exit=0"
tm kill-session -t "$session"
session=""

# ------------------------------------------------------ bash completion
# Asks the completion function as bash would at the end of the words
# given (the last one being completed), in the directory $dir.
completions() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kdxcfg "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$completion" "$@"
}
expect_completions() {  # expect_completions WANTED WORD...: WANTED one a line
  local got
  got=$(cd "$dir" && completions "${@:2}" | LC_ALL=C sort)
  if [ "$got" = "$(printf '%s' "$1" | LC_ALL=C sort)" ]; then pass; else
    fail "completing '${*:2}': got '$got', wanted '$1'"
  fi
}
expect() { local wanted=$1; shift; expect_completions "$wanted" "$program" "$@"; }
mkdir -p "$dir/sub one" "$dir/subtwo"
expect $'--delete' --de
expect $'--verbose\n--version' --ver
expect $'--dir=' --list --di
expect $'--adapter=' --ad
expect $'vga\nvga-mono\nvga-mono-display\nvga-mode7' --adapter=v
expect $'ega\nega-mono\nega-mda-primary\nega-mono-mda-primary' --adapter = eg
expect $'mda\nmcga\nmcga-mono' --adapter m
# The extensions of the table of --dir, whatever the case typed.
expect $'#\nBAT\nTXT\nÉ' --dir "$dir" --delete ''
expect $'TXT' --dir "$dir" --set t
expect $'BAT' --verbose --dir="$dir" --delete B
expect $'LIST.COM\\ ~' --dir "$dir" --set txt ''
# DIR after the operands, and for the screen.
expect $'sub one\nsubtwo' --list su
expect $'sub one\nsubtwo' --set TXT 'X ~' su
expect $'subtwo' subt
expect '' --list sub --ver
# bash-completion itself finds it where the install puts it.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  share="$scratch/share"
  mkdir -p "$share/bash-completion/completions"
  cp "$completion" "$share/bash-completion/completions/kdxcfg"
  loaded=$(XDG_DATA_DIRS="$share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion kdxcfg && complete -p kdxcfg' 2>&1)
  check "bash-completion loads it from share/bash-completion/completions" \
    test "$loaded" = "complete -F _kdxcfg kdxcfg"
fi

finish "commands end to end"
