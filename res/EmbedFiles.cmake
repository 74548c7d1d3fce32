# cmake -DOUTPUT=file.h -DNAMES="a;b" -DFILES="a.png;b.png" -P EmbedFiles.cmake
# Writes a header with one `inline constexpr unsigned char NAME[]` array per
# file, holding the file's bytes.
set(_text "#pragma once\n// Generated from the files in res/icons at build time; do not edit.\n\n")
list(LENGTH NAMES _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  list(GET NAMES ${_i} _name)
  list(GET FILES ${_i} _file)
  file(READ "${_file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(APPEND _text "inline constexpr unsigned char ${_name}[] = {\n    ${_bytes}\n};\n\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
