# tallisk_add_songs(TARGET [PREFIX NAME] [HEADERS] [OPTIONS option...] FILES song.mid...)
#
# Converts each MIDI file into BINARY_DIR/tallisk/TARGET/NAME.c at build time and adds
# the result to TARGET's sources. Each conversion depends on its MIDI file and
# on tallisk-convert, so editing one file converts only that one again.
#
# So that several songs link into one program, each song's arrays are named
# after its file: the name without its extension, every character that cannot
# stand in a C identifier made '_', '_' before a leading digit, and '_' at the
# end: bill-bailey.mid gives bill_bailey_Track0 and bill_bailey_TrackLength0.
# PREFIX NAME names the arrays of a single file instead. Two songs of one
# TARGET whose arrays would share names (a b.mid and a-b.mid) stop the
# configuration with a message naming both. OPTIONS go to tallisk-convert
# for every file. A '#', '<' or '>' in a song's name becomes '_' in NAME.c
# and NAME.h, which a build file could not name otherwise.
#
# HEADERS also writes each song's header, BINARY_DIR/tallisk/TARGET/NAME.h
# (tallisk-convert --header), and puts that folder on TARGET's include path:
# #include "NAME.h" declares the arrays and gives their lengths, loops and
# the microseconds per entry as constants.
#
# The converter is the imported target Tallisk::tallisk-convert, or the
# tallisk-convert target of the project that includes this file directly.
function(tallisk_add_songs target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "HEADERS" "PREFIX" "OPTIONS;FILES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tallisk_add_songs: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_FILES)
    message(FATAL_ERROR "tallisk_add_songs: no FILES given")
  endif()
  list(LENGTH ARG_FILES count)
  if(DEFINED ARG_PREFIX AND NOT count EQUAL 1)
    message(FATAL_ERROR "tallisk_add_songs: PREFIX names the arrays of a single file, not of ${count}")
  endif()
  if(TARGET Tallisk::tallisk-convert)
    set(convert Tallisk::tallisk-convert)
  elseif(TARGET tallisk-convert)
    set(convert tallisk-convert)
  else()
    message(FATAL_ERROR "tallisk_add_songs: no tallisk-convert target; call find_package(Tallisk) first")
  endif()

  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "tallisk_add_songs: the songs are C sources; enable C in project(... LANGUAGES C ...)")
  endif()

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/tallisk/${target}")
  file(MAKE_DIRECTORY "${folder}")
  get_property(taken TARGET ${target} PROPERTY TALLISK_SONG_NAMES)
  get_property(prefixes TARGET ${target} PROPERTY TALLISK_SONG_PREFIXES)
  get_property(prefixFiles TARGET ${target} PROPERTY TALLISK_SONG_PREFIX_FILES)
  foreach(file IN LISTS ARG_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
    cmake_path(GET input STEM LAST_ONLY stem)
    # A build file cannot name an output holding '#', '<' or '>': they
    # become '_' in NAME.c and NAME.h (and in nothing else).
    string(REGEX REPLACE "[#<>]" "_" name "${stem}")
    if(name IN_LIST taken)
      message(FATAL_ERROR "tallisk_add_songs: two songs named ${name} in ${target}")
    endif()
    list(APPEND taken "${name}")
    if(DEFINED ARG_PREFIX)
      set(prefix "${ARG_PREFIX}")
    else()
      string(MAKE_C_IDENTIFIER "${stem}" prefix)
      string(APPEND prefix "_")
    endif()
    # Arrays of two songs that share names would not link into one program.
    list(FIND prefixes "${prefix}" clash)
    if(NOT clash EQUAL -1)
      list(GET prefixFiles ${clash} other)
      message(FATAL_ERROR "tallisk_add_songs: ${other} and ${file} would both name their arrays ${prefix}Track... in ${target}; rename one of them or give it a PREFIX")
    endif()
    list(APPEND prefixes "${prefix}")
    list(APPEND prefixFiles "${file}")
    set(output "${folder}/${name}.c")
    set(header "")
    set(outputs "${output}")
    if(ARG_HEADERS)
      set(header --header "${folder}/${name}.h")
      list(APPEND outputs "${folder}/${name}.h")
    endif()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${convert} ${ARG_OPTIONS} --prefix "${prefix}" ${header} -o "${output}" "${input}"
      DEPENDS "${input}" "$<TARGET_FILE:${convert}>"
      COMMENT "Converting ${file}"
      VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
  endforeach()
  if(ARG_HEADERS)
    target_include_directories(${target} PRIVATE "${folder}")
  endif()
  set_property(TARGET ${target} PROPERTY TALLISK_SONG_NAMES "${taken}")
  set_property(TARGET ${target} PROPERTY TALLISK_SONG_PREFIXES "${prefixes}")
  set_property(TARGET ${target} PROPERTY TALLISK_SONG_PREFIX_FILES "${prefixFiles}")
endfunction()
