# The pass/fail count of a test script (source it): check runs one command
# as one check, fail and pass count by hand, finish prints the closing line
# and ends the script with its status. A script may define on_failure to
# show more at each failure (the screen, say). need_tools stops a script
# whose tools are missing.

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
  if declare -F on_failure >/dev/null; then on_failure; fi
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}

# The closing line, and the script's exit status.
finish() {  # finish LABEL
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# Fails the script at once when one of the commands is not installed.
need_tools() {  # need_tools COMMAND...
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "FAIL: $tool is not installed (bash tools/deps.sh test installs it)"
      exit 1
    fi
  done
}
