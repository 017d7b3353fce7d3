# bash completion for lumo, lumo-headless, lumo-issue and lumo-setup. The options come from the
# program's own --help (and a subcommand's, for lumo-issue), so they are never out of step.
_lumo_complete() {
  local cur prev words cword
  _init_completion || return
  local prog=${words[0]} sub=
  if [[ ${prog##*/} == lumo-issue ]]; then
    local w
    for w in "${words[@]:1:cword-1}"; do
      [[ $w != -* ]] && { sub=$w; break; }
    done
    if [[ -z $sub && $cur != -* ]]; then
      COMPREPLY=($(compgen -W "$("$prog" --help 2>/dev/null |
        awk '/^Subcommands:/ {s=1; next} s && NF {print $1}')" -- "$cur"))
      return
    fi
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("$prog" $sub --help 2>/dev/null |
      grep -oE -- '(^|[ ,])--[a-z0-9-]+' | tr -d ' ,' | sort -u)" -- "$cur"))
    return
  fi
  case $prev in
    --dir|--snapshots|--record|--screenshots) _filedir -d ;;
    *) _filedir ;;
  esac
}
complete -F _lumo_complete lumo lumo-headless lumo-issue lumo-setup
