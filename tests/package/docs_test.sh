#!/usr/bin/env bash
# The manual pages and the shell completion against the program they
# describe: both pages render without a warning, every option that
# `tallisk-convert --help` names is in its manual page and in the
# completion's table, and bash's and fish's completion complete what they
# should.
# Usage: docs_test.sh BUILD_DIR SOURCE_DIR GUI   (GUI 1: the desktop program was built)
set -euo pipefail
build=$1 source=$2 gui=$3
completion=$source/cli/completion/tallisk-convert.bash
pages=(tallisk-convert)
[[ $gui == 1 ]] && pages+=(tallisk)
for p in man bash; do
  command -v $p >/dev/null || { echo "SKIP: $p is missing (Debian package ${p/man/man-db})"; exit 77; }
done
[[ -e $build/package/docs/tallisk-convert.1.gz ]] ||
  { echo "SKIP: no manual pages were made: pandoc is missing (Debian package pandoc)"; exit 77; }
status=0

# "man --warnings" prints groff's warnings on standard error.
for page in "${pages[@]}"; do
  for width in 60 80 132; do
    warnings=$(MANWIDTH=$width man --warnings -l "$build/package/docs/$page.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$page(1) at $width columns: $warnings"; status=1; }
  done
done

# The page's text with the escapes of roff taken out: "\-" is "-", "\f[B]"
# a change of font.
text=$(zcat "$build/package/docs/tallisk-convert.1.gz" | sed -E 's/\\-/-/g; s/\\f(\[[A-Z]*\]|[A-Z])//g')
table=$(sed -n '/^_tallisk_convert_options=(/,/^)/p' "$completion")
options=$("$build/cli/tallisk-convert" --help | grep -oE '(^|[ ,[])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[ ,[]//' | sort -u)
[[ $(wc -l <<<"$options") -gt 20 ]] || { echo "too few options read from --help: $options"; exit 1; }
for option in $options; do
  grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$text" ||
    { echo "tallisk-convert(1) does not name $option, which --help names"; status=1; }
  grep -qE -- "\"$option[ =]" <<<"$table" ||
    { echo "the bash completion's table does not hold $option, which --help names"; status=1; }
done

# What the completion offers, in a folder of a few files.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs" "$work/out"
touch "$work/songs/a.mid" "$work/songs/b.MID" "$work/songs/song.c" "$work/songs/song.h" "$work/songs/notes.txt"
complete_words() {
  (cd "$work/songs" && bash -c 'shopt -s extglob; source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tallisk_convert
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " " -' _ "$completion" tallisk-convert "$@")
}
# (words after the program's name | what the completion offers)
cases=(
  "--pro|--progmem"
  "--prefix-|--prefix-from-name"
  "--voice |highest last lowest"
  "--voice h|highest"
  "--type |char signed\\ char uint8_t unsigned\\ char"
  "--type u|uint8_t unsigned\\ char"
  "--step |0.125 0.25 0.5 1"
  "--check |song.c song.h"
  "--header |song.h"
  "-o song.c |a.mid b.MID"
  "|a.mid b.MID"
  "-d |"
  "-d ../o|../out"
  "--bpm |"
)
for row in "${cases[@]}"; do
  IFS=' ' read -r -a words <<<"${row%%|*}"
  [[ ${row%%|*} == *" " || -z ${row%%|*} ]] && words+=("")
  got=$(complete_words "${words[@]}")
  [[ $got == "${row#*|}" ]] || { echo "completing '${row%%|*}': expected '${row#*|}', got '$got'"; status=1; }
done
# zsh's and fish's completion, written from the same table: fish offers the
# same words; zsh reads its file without an error.
fish_file=$build/package/completion/tallisk-convert.fish
zsh_file=$build/package/completion/_tallisk-convert
if command -v fish >/dev/null; then
  fish_cases=(
    "--pro|--progmem"
    "--voice |highest last lowest"
    "--type u|uint8_t unsigned char"
    "--check |song.c song.h"
    "--header |song.h"
    "-o song.c |a.mid b.MID"
    "|a.mid b.MID"
    "-d ../o|../out/"
  )
  for row in "${fish_cases[@]}"; do
    got=$(cd "$work/songs" && fish --no-config -c "source '$fish_file'; complete -C 'tallisk-convert ${row%%|*}'" |
      cut -f1 | sort | paste -sd " " -)
    [[ $got == "${row#*|}" ]] || { echo "fish, completing '${row%%|*}': expected '${row#*|}', got '$got'"; status=1; }
  done
else
  echo "fish is missing (Debian package fish): its completion is left untried"
fi
if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || { echo "$zsh_file: zsh cannot read it"; status=1; }
  for option in $options; do
    grep -qE -- "^  '$option[=:']" "$zsh_file" || { echo "$zsh_file lacks $option"; status=1; }
  done
else
  echo "zsh is missing (Debian package zsh): its completion is left untried"
fi
[[ $status == 0 ]] && echo "manual pages and completion agree with --help"
exit $status
