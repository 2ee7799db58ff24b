# KDX.CFG lines as the program writes them (source it): each padded with
# blanks to 65 characters and ended by CR LF; a longer line is kept whole.
#
#   config_lines LINE...      the lines as given ("TXT  LIST ~")
#   cfg_line EXTENSION VIEWER one entry: the extension in 3 columns, two
#                             blanks, the viewer

config_lines() {
  local line
  for line in "$@"; do printf '%-65s\r\n' "$line"; done
}

cfg_line() {
  local line
  printf -v line '%-3s  %s' "$1" "$2"
  config_lines "$line"
}
