# Shared by the DOSBox tests: run DOS commands in DOSBox with a directory
# mounted as C:, headless, at a fixed speed, bounded by a timeout.
#
#   dosbox_run MACHINE DRIVE_DIR LOG COMMAND...
#
# DOS_MACHINE picks the emulator: dosbox (DOSBox 0.74, the default) or
# dosbox-x (DOSBox-X, the WebAssembly build in npm's emulators under node:
# dosbox_x_run.js, which hands it a copy of DRIVE_DIR and writes back what
# C: holds after the commands).
# MACHINE is a machine type (hercules, cga, tandy, ega, vgaonly, ...; and
# DOSBox-X's mda and mcga). The commands run from C:\ in the order given,
# then the emulator exits. Fixed cycles keep runs repeatable; above about
# 1,000,000 cycles the Hercules status bit may not toggle within the
# program's 32768 reads.
# DOSBOX_CYCLES, when set, is the cycles setting instead ("fixed 3000").
# DOSBOX_EXTRA_CONF, when set, is appended to the configuration's [dosbox]
# section (one setting a line). DOSBOX_DISPLAY, when set, runs DOSBox in that
# X display instead of headless (DOSBox 0.74 only). DOSBOX_FILES, when set,
# names host files (a floppy image, say) outside DRIVE_DIR that the commands
# use, by the name dosbox_file_path gives.
DOS_MACHINE=${DOS_MACHINE:-dosbox}
DOSBOX_LIB_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "$DOS_MACHINE" in
  dosbox) DOS_MACHINE_NAME="DOSBox 0.74" ;;
  dosbox-x) DOS_MACHINE_NAME="DOSBox-X" ;;
  *)
    echo "DOS_MACHINE is dosbox or dosbox-x, not $DOS_MACHINE" >&2
    exit 2
    ;;
esac

dosbox_write_conf() {
  local machine="$1" conf="$2"
  cat >"$conf" <<CONF
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine=$machine
${DOSBOX_EXTRA_CONF:-}
[cpu]
core=normal
cycles=${DOSBOX_CYCLES:-fixed 500000}
[mixer]
nosound=true
[midi]
mpu401=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[autoexec]
CONF
}

dosbox_run() {
  local machine="$1" drive="$2" log="$3"
  shift 3
  local conf="${log%.log}.conf"
  dosbox_write_conf "$machine" "$conf"
  if [ "$DOS_MACHINE" = dosbox-x ]; then
    local file files=()
    for file in ${DOSBOX_FILES:-}; do files+=(--file "$file"); done
    # DOSBox-X's WebAssembly now and then fails on its own (a RuntimeError,
    # "null function" or "unreachable": under LOADFIX about one run in
    # three, whichever program LOADFIX starts, and rarely elsewhere); its
    # runner then ends with 1 and says "DOSBox-X stopped". Such a run is
    # tried again from the drive as it was, up to three times, and noted.
    local snapshot status try
    snapshot=$(mktemp -d)
    cp -a "$drive/." "$snapshot/"
    for try in 1 2 3; do
      local failures_before
      failures_before=$(grep -c "DOSBox-X stopped" "$log" 2>/dev/null || true)
      status=0
      node "$DOSBOX_LIB_DIR/dosbox_x_run.js" --conf "$conf" --drive "$drive" --log "$log" \
        "${files[@]}" -- "$@" || status=$?
      if [ "$status" = 1 ] && [ "$try" -lt 3 ] &&
        [ "$(grep -c "DOSBox-X stopped" "$log")" -gt "${failures_before:-0}" ]; then
        echo "note: DOSBox-X failed on its own (try $try), run again" >&2
        find "$drive" -mindepth 1 -delete
        cp -a "$snapshot/." "$drive/"
        continue
      fi
      break
    done
    rm -rf "$snapshot"
    return "$status"
  fi
  # The commands go into [autoexec]: DOSBox 0.74 runs at most 11 -c
  # commands and silently drops the rest, the final exit with them.
  {
    printf 'mount c "%s"\nc:\n' "$drive"
    local cmd
    for cmd in "$@"; do printf '%s\n' "$cmd"; done
    printf 'exit\n'
  } >>"$conf"
  if [ -n "${DOSBOX_DISPLAY:-}" ]; then
    DISPLAY="$DOSBOX_DISPLAY" SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$conf" >"$log" 2>&1
  else
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$conf" >"$log" 2>&1
  fi
}

# DOSBox 0.74 in the X display DISPLAY names, for a test that types at it:
# started on CONF (its commands in [autoexec]) with its output in LOG,
# dosbox_pid its process. Returns 0 once its window exists, shows PROGRAM
# running (DOSBox names the running program in the window title) and has
# the input focus, so that XTEST key events go to it; 1 if not within 30 s.
# dosbox_ended then tells whether it has exited.
dosbox_start_in_x() {  # dosbox_start_in_x CONF LOG PROGRAM
  SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$1" >"$2" 2>&1 &
  dosbox_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --class dosbox | head -n 1)
  [ -n "$window" ] || return 1
  timeout 30 xdotool search --sync --name "Program: +$3" >/dev/null || return 1
  xdotool windowfocus --sync "$window"
}
dosbox_ended() { ! kill -0 "$dosbox_pid" 2>/dev/null; }

# The name by which the commands of dosbox_run name FILE, one of
# DOSBOX_FILES: its path for DOSBox, which sees the host's files; its own
# name for DOSBox-X, which gets it beside C:.
dosbox_file_path() {
  if [ "$DOS_MACHINE" = dosbox-x ]; then basename "$1"; else printf '%s' "$1"; fi
}

# Writes the exit code of the last program to FILE (a DOS path): DOSBox's
# shell has no %ERRORLEVEL%, so it is found with IF ERRORLEVEL, which holds
# for every level up to the code. The shell opens an IF line's redirection
# even when the condition is false, so each line appends (a false one adds
# nothing) and the last line of the file is the exit code, or "none".
#   dosbox_errorlevel_commands FILE  -> prints the DOS commands, one a line
#   dosbox_exit_code HOST_FILE       -> prints that exit code, or "missing"
dosbox_errorlevel_commands() {
  local file="$1" code
  echo "echo none> $file"
  for code in 0 1 2 3 253 254 255; do
    echo "if errorlevel $code echo $code>> $file"
  done
}

dosbox_exit_code() {
  local file="$1"
  if [ -f "$file" ]; then
    tail -n 1 "$file" | tr -d '\r\n '
  else
    echo missing
  fi
}

# The test scripts' pass/fail count (pass, fail, check, finish, need_tools),
# wait_for, and KDX.CFG's lines (config_lines, cfg_line).
# shellcheck source=../lib/check.sh
source "$DOSBOX_LIB_DIR/../lib/check.sh"
# shellcheck source=../lib/wait.sh
source "$DOSBOX_LIB_DIR/../lib/wait.sh"
# shellcheck source=../lib/kdx_cfg.sh
source "$DOSBOX_LIB_DIR/../lib/kdx_cfg.sh"
