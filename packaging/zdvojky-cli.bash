# bash completion of zdvojky-cli: its options, the values of those that take one of a
# few, and the names of the files it reads. The options and their values are read from
# the program's own --help, so that they are always the ones it takes.

_zdvojky_cli() {
  local program=$1 cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local help
  help=$("$program" --help 2>/dev/null) || return 0

  # The value of an option: "--keep first|last|complete" offers the three words,
  # FILE any file name; other values (a column, a number, a sheet) are the user's.
  if [[ $prev == --* ]]; then
    local line value
    line=$(sed -n -E "s/^  ${prev}( ([^ ]+))?( {2,}.*)?\$/=\\2/p" <<<"$help")
    if [[ -n $line ]]; then
      value=${line#=}
      case $value in
        "") ;;  # an option without a value: go on below
        FILE)
          compopt -o filenames 2>/dev/null
          local IFS=$'\n'
          COMPREPLY=($(compgen -f -- "$cur"))
          return 0
          ;;
        TEXT)
          # The separators or quote characters people use, quoted for the shell.
          local -a texts=("';'" "','" "'|'" "\$'\\t'")
          [[ $prev == --quote ]] && texts=("'\"'" "\"'\"")
          local text
          for text in "${texts[@]}"; do
            [[ $text == "$cur"* ]] && COMPREPLY+=("$text")
          done
          return 0
          ;;
        *"|"*)
          COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur"))
          return 0
          ;;
        *) return 0 ;;
      esac
    fi
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(sed -n -E 's/^  (--[a-z0-9-]+).*/\1/p' <<<"$help")" -- "$cur"))
    return 0
  fi

  # The files it reads, by their extension in any letter case, and folders to go into.
  compopt -o filenames 2>/dev/null
  local IFS=$'\n' name
  for name in $(compgen -f -- "$cur"); do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
      continue
    fi
    case ${name,,} in
      *.csv | *.tsv | *.tab | *.txt | *.dbf | *.xls | *.xlsx | *.xlsm | *.ods) COMPREPLY+=("$name") ;;
    esac
  done
  return 0
}
complete -F _zdvojky_cli zdvojky-cli
