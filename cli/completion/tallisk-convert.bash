# bash completion for tallisk-convert                      -*- shell-script -*-
#
# The table: every option, and what follows it.
#   -        nothing
#   file     any file name          mid   a MIDI file (.mid, .midi)
#   c        a C text (.c, .h)      h     a C header (.h)
#   wav      a WAV file
#   dir      a folder               list  a file of file names
#   text     a number, a name or a list (nothing to complete)
#   a|b|c    one of these words
_tallisk_convert_options=(
    "-o file" "--output file" "--report -" "--report=json -" "--budget text"
    "--wav wav" "--header h" "--bpm text" "--track text" "--tracks text"
    "--us-per-entry -"
    "--voice last|highest|lowest" "--channels text" "--no-drums -"
    "--transpose text" "--range text" "--rearticulate -"
    "--type char|'signed char'|'unsigned char'|uint8_t" "--progmem -"
    "--prefix text" "--step 0.125|0.25|0.5|1" "--grid-ms text" "--loop -"
    "--wav-loops text" "--fit text" "--chunks by-length|by-steps" "--check c"
    "-d dir" "--output-dir dir"
    "--suffix .c|.h" "--files-from list" "-j text" "--jobs text"
    "--prefix-from-name -" "-M -" "-MF file" "--help -" "--version -"
)

_tallisk_convert_files()
{
    # $1: a pattern of extensions, or empty for every file
    local IFS=$'\n'
    if [[ -n $1 ]]; then
        COMPREPLY=($(compgen -f -X "!*.@($1)" -- "$cur") $(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    compopt -o filenames 2>/dev/null
}

_tallisk_convert()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local entry name value
    if ((COMP_CWORD > 1)); then
        for entry in "${_tallisk_convert_options[@]}"; do
            name=${entry%% *} value=${entry#* }
            [[ $name == "$prev" && $value != - ]] || continue
            case $value in
            file) _tallisk_convert_files "" ;;
            mid) _tallisk_convert_files "mid|MID|midi|MIDI" ;;
            c) _tallisk_convert_files "c|C|h|H" ;;
            h) _tallisk_convert_files "h|H" ;;
            wav) _tallisk_convert_files "wav|WAV" ;;
            list) _tallisk_convert_files "" ;;
            dir)
                local IFS=$'\n'
                COMPREPLY=($(compgen -d -- "$cur"))
                compopt -o filenames 2>/dev/null
                ;;
            text) COMPREPLY=() ;;
            *)
                local IFS='|' words=() word
                read -r -a words <<<"$value"
                COMPREPLY=()
                for word in "${words[@]}"; do
                    word=${word//\'/}
                    [[ $word == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
                done
                ;;
            esac
            return 0
        done
    fi
    if [[ $cur == -* ]]; then
        local names=()
        for entry in "${_tallisk_convert_options[@]}"; do
            names+=("${entry%% *}")
        done
        COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
        return 0
    fi
    # An input: a MIDI file.
    _tallisk_convert_files "mid|MID|midi|MIDI"
}
complete -F _tallisk_convert tallisk-convert
