# What `cmake --install` puts beside the programs: the CMake package
# (find_package(Tallisk) with tallisk_add_songs), the players' sources, the
# manual pages, the shell completion and the documents a Debian package
# needs; and the Debian packages that `cpack -G DEB` makes of it all.
#
# Two install components, one package each:
#   convert  tallisk-convert: the converter, its manual page and completion,
#            the CMake package and the players; no Qt
#   desktop  tallisk: the desktop program, its audio module, manual page,
#            desktop entry, icons and metainfo; depends on tallisk-convert
include(CMakePackageConfigHelpers)

set(TALLISK_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallisk)
set(TALLISK_PLAYERS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tallisk/players)

install(EXPORT TalliskExports NAMESPACE Tallisk:: DESTINATION ${TALLISK_CMAKE_INSTALL_DIR} COMPONENT convert)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/TalliskConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TalliskConfig.cmake
  INSTALL_DESTINATION ${TALLISK_CMAKE_INSTALL_DIR}
  PATH_VARS TALLISK_PLAYERS_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TalliskConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/TalliskConfig.cmake
  ${PROJECT_BINARY_DIR}/package/TalliskConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/package/TalliskSongs.cmake
  DESTINATION ${TALLISK_CMAKE_INSTALL_DIR} COMPONENT convert)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/players/ DESTINATION ${TALLISK_PLAYERS_INSTALL_DIR} COMPONENT convert)

# The shell completion of tallisk-convert, where each shell looks for it;
# zsh's and fish's are written from the table of bash's.
set(_completion ${PROJECT_BINARY_DIR}/package/completion)
add_custom_command(OUTPUT ${_completion}/_tallisk-convert ${_completion}/tallisk-convert.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_completion}
  COMMAND ${CMAKE_COMMAND} -DBASH=${PROJECT_SOURCE_DIR}/cli/completion/tallisk-convert.bash
          -DZSH=${_completion}/_tallisk-convert -DFISH=${_completion}/tallisk-convert.fish
          -P ${PROJECT_SOURCE_DIR}/cli/completion/MakeCompletions.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cli/completion/tallisk-convert.bash ${PROJECT_SOURCE_DIR}/cli/completion/MakeCompletions.cmake
  COMMENT "Writing the zsh and fish completion")
add_custom_target(tallisk_completion ALL DEPENDS ${_completion}/_tallisk-convert ${_completion}/tallisk-convert.fish)
install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/tallisk-convert.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tallisk-convert COMPONENT convert)
install(FILES ${_completion}/_tallisk-convert DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT convert)
install(FILES ${_completion}/tallisk-convert.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  COMPONENT convert)

# Who builds the packages: the Maintainer field. Debian's tools take it from
# DEBFULLNAME and DEBEMAIL; without them, the project's own address.
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(_maintainer "Tallisk packager <tallisk@example.org>")
endif()
set(TALLISK_MAINTAINER "${_maintainer}" CACHE STRING "The packages' Maintainer: Name <address>")

# The manual pages, made from the programs' references in docs/ (the one
# text of each), and the packages' changelog, compressed as Debian ships
# them.
find_program(TALLISK_PANDOC pandoc)
find_program(TALLISK_GZIP gzip REQUIRED)
set(_docs ${PROJECT_BINARY_DIR}/package/docs)
set(_outputs)
foreach(_program tallisk-convert tallisk)
  if(TALLISK_PANDOC)
    add_custom_command(OUTPUT ${_docs}/${_program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}
      COMMAND ${TALLISK_PANDOC} --standalone --from gfm --to man --shift-heading-level-by=-1
              --lua-filter ${PROJECT_SOURCE_DIR}/docs/man.lua -V adjusting=l
              -M section=1 -M header=Tallisk -M "footer=tallisk ${PROJECT_VERSION}"
              ${PROJECT_SOURCE_DIR}/docs/${_program}.md -o ${_docs}/${_program}.1
      COMMAND ${TALLISK_GZIP} -9nf ${_docs}/${_program}.1
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${_program}.md ${PROJECT_SOURCE_DIR}/docs/man.lua
      COMMENT "Writing the manual page ${_program}(1)")
    list(APPEND _outputs ${_docs}/${_program}.1.gz)
  endif()
endforeach()
if(TALLISK_PANDOC)
  install(FILES ${_docs}/tallisk-convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT convert)
  if(TALLISK_GUI)
    install(FILES ${_docs}/tallisk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  endif()
else()
  message(STATUS "pandoc not found (Debian package pandoc): no manual pages")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in ${_docs}/changelog @ONLY)
add_custom_command(OUTPUT ${_docs}/changelog.gz
  COMMAND ${TALLISK_GZIP} -9nc ${_docs}/changelog > ${_docs}/changelog.gz
  DEPENDS ${_docs}/changelog)
list(APPEND _outputs ${_docs}/changelog.gz)
add_custom_target(tallisk_package_docs ALL DEPENDS ${_outputs})
set(_components convert)
if(TALLISK_GUI)
  list(APPEND _components desktop)
endif()
foreach(_component IN LISTS _components)
  if(_component STREQUAL "convert")
    set(_package tallisk-convert)
  else()
    set(_package tallisk)
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/copyright ${_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
endforeach()

# Debian's strip removes the compiler's notes too; cpack's strip leaves them.
find_program(TALLISK_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
foreach(_target tallisk-convert tallisk tallisk_audio)
  if(TARGET ${_target})
    if(_target STREQUAL "tallisk-convert")
      set(_component convert)
    else()
      set(_component desktop)
    endif()
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set(_dir ${CMAKE_INSTALL_BINDIR})
    else()
      set(_dir ${TALLISK_MODULE_INSTALL_DIR})
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${TALLISK_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_dir}/$<TARGET_FILE_NAME:${_target}>\" COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT ${_component})
  endif()
endforeach()

# cpack -G DEB: one package per component.
set(CPACK_PACKAGE_NAME tallisk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tallisk")
set(CPACK_PACKAGE_CONTACT "${TALLISK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLISK_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tallisk)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(TALLISK_GUI)
  set(CPACK_COMPONENTS_ALL convert desktop)
else()
  set(CPACK_COMPONENTS_ALL convert)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tallisk)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CONVERT_PACKAGE_NAME tallisk-convert)
set(CPACK_DEBIAN_CONVERT_PACKAGE_SECTION devel)
# libsndfile is opened when a preview is written, not linked.
set(CPACK_DEBIAN_CONVERT_PACKAGE_DEPENDS "libsndfile1")
set(CPACK_DEBIAN_CONVERT_PACKAGE_SUGGESTS "cmake, make, gcc-avr, avr-libc")
set(CPACK_COMPONENT_CONVERT_DESCRIPTION "MIDI to C source converter for builds
Tallisk turns Standard MIDI Files into C source text: a const char array per
track that plays notes, one entry per quarter beat. This package holds the
command-line converter tallisk-convert, a CMake package that converts songs
at build time, and players for small targets (ATmega328P, Arduino, portable
C).")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tallisk)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "tallisk-convert (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "MIDI to C source converter: desktop editor
Tallisk turns Standard MIDI Files into C source text: a const char array per
track that plays notes, one entry per quarter beat. This package holds the
desktop editor tallisk, which imports a MIDI file into a window where the
text can be touched up, checked, seen as a piano roll, played and saved.")
set(CPACK_STRIP_FILES ON)
include(CPack)
