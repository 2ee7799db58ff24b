# Bash completion for kdxcfg: its options, the adapters of --adapter, the
# directories of DIR and --dir, and, for the EXT of --set and --delete, the
# extensions of the table that kdxcfg --list gives (the KDX.CFG of --dir,
# else of the current directory, or beside a kdxcfg of a build tree).
# bash-completion loads it from its completions directory; it needs nothing
# of bash-completion's own.

_kdxcfg() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local program=${COMP_WORDS[0]}
  local options="--help --version --adapter= --dir= --list --set --delete --check --verbose"
  local adapters="mda hercules cga ega ega-mono mcga mcga-mono vga vga-mono ega-mda-primary"
  adapters+=" ega-mono-mda-primary vga-mono-display vga-mode7"
  local IFS=$'\n'
  COMPREPLY=()

  # Readline parts --adapter=c into "--adapter", "=" and "c".
  local prev=${COMP_WORDS[COMP_CWORD - 1]:-} option=""
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*} cur=${cur#*=}
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    option=$prev cur=""
  elif [[ $prev == --adapter || $prev == --dir ]]; then
    option=$prev
  fi
  case $option in
    --adapter)
      IFS=' ' read -r -a names <<<"$adapters"
      COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
      return
      ;;
    --dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
  esac

  # The options and the command before this word, and the operands after
  # the first word that is no option (where options end).
  local command="" directory="" i word operands=0 ended=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $ended ]]; then
      operands=$((operands + 1))
      continue
    fi
    case $word in
      --) ended=1 ;;
      --list | --set | --delete | --check) command=$word ;;
      --dir) directory=${COMP_WORDS[i + 1]:-} ;;
      --dir=*) directory=${word#--dir=} ;;
      =) [[ ${COMP_WORDS[i - 1]} == --dir ]] && directory=${COMP_WORDS[i + 1]:-} ;;
      -*) ;;
      *) [[ ${COMP_WORDS[i - 1]} == --adapter || ${COMP_WORDS[i - 1]} == --dir ||
        ${COMP_WORDS[i - 1]} == = ]] || { ended=1 operands=1; } ;;
    esac
  done
  [[ $directory == "~"/* ]] && directory=$HOME/${directory#"~"/}
  [[ $program == "~"/* ]] && program=$HOME/${program#"~"/}

  if [[ -z $ended && $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${options// /$'\n'}" -- "$cur"))
    [[ ${COMPREPLY[0]:-} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi

  # What the operand in this place is: EXT, or DIR.
  local wants=directory
  case $command in
    --set) ((operands == 0)) && wants=extension; ((operands == 1)) && wants=viewer ;;
    --delete) ((operands == 0)) && wants=extension ;;
  esac
  # The table as kdxcfg --list gives it.
  local list=("$program" --list)
  [[ -n $directory ]] && list+=(--dir "$directory")
  local ext viewer
  case $wants in
    extension)
      # The table's extensions, matched whatever the case (kdxcfg takes EXT
      # in capitals).
      while IFS=$'\t' read -r ext viewer; do
        [[ -n $ext && ${ext,,} == "${cur,,}"* ]] && COMPREPLY+=("$ext")
      done < <("${list[@]}" 2>/dev/null)
      ;;
    viewer)
      # The viewer that EXT has now, to change.
      local wanted=${COMP_WORDS[COMP_CWORD - 1]^^}
      while IFS=$'\t' read -r ext viewer; do
        if [[ $ext == "$wanted" && -n $viewer && $viewer == "$cur"* ]]; then
          COMPREPLY=("$(printf '%q' "$viewer")")
        fi
      done < <("${list[@]}" 2>/dev/null)
      ;;
    directory)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      ;;
  esac
}
complete -F _kdxcfg kdxcfg
