# What `cmake --install` puts beside the programs for other builds: the CMake
# package (find_package(Tallisk) with tallisk_add_songs) and the players'
# sources; and the Debian package that `cpack -G DEB` makes of it all.
include(CMakePackageConfigHelpers)

set(TALLISK_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tallisk)
set(TALLISK_PLAYERS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tallisk/players)

install(EXPORT TalliskExports NAMESPACE Tallisk:: DESTINATION ${TALLISK_CMAKE_INSTALL_DIR})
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
  DESTINATION ${TALLISK_CMAKE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/players/ DESTINATION ${TALLISK_PLAYERS_INSTALL_DIR})

# cpack -G DEB
set(CPACK_PACKAGE_NAME tallisk)
set(CPACK_PACKAGE_VENDOR "Tallisk")
set(CPACK_PACKAGE_CONTACT "Tallisk developers <tallisk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI to C source converter")
set(CPACK_PACKAGE_DESCRIPTION "Tallisk turns Standard MIDI Files into C source text: a const char array per\n track that plays notes, one entry per quarter beat. It comes as a desktop\n editor (tallisk) and a command-line converter for builds (tallisk-convert),\n with a CMake package and players for small targets.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tallisk)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsndfile is opened when a preview is written, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, make")
set(CPACK_STRIP_FILES ON)
include(CPack)
