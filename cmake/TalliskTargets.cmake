# One helper per kind of target. The language standard, warnings,
# floating-point settings and sanitizers are set on each project target, never
# globally, so that third-party code is built as its authors intend.

# Folders whose targets may include any file of the repository by its path
# from the root: the tests, the benchmarks and the fuzz targets.
set(TALLISK_ROOT_INCLUDE_FOLDERS tests bench fuzz)

# Sets <out> to TRUE when the current source folder is one of
# TALLISK_ROOT_INCLUDE_FOLDERS or below one.
function(_tallisk_in_root_include_folder out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(top IN_LIST TALLISK_ROOT_INCLUDE_FOLDERS)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tallisk_target_options target)
  # Every project target, for tallisk_write_link_interfaces().
  set_property(GLOBAL APPEND PROPERTY TALLISK_TARGETS ${target})
  # C++20 without compiler extensions; a library asks it of its users too, as
  # its headers need it.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_compile_features(${target} ${scope} cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  # The tests, benchmarks and fuzz targets may include any file of the
  # repository by its path from the root.
  _tallisk_in_root_include_folder(in_tools)
  if(in_tools)
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
      -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wnull-dereference
      # The conversion depends on IEEE single precision with no fused or
      # widened intermediate results.
      -ffp-contract=off -fno-fast-math)
    if(TALLISK_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(TALLISK_SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize=${TALLISK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
      target_link_options(${target} PRIVATE -fsanitize=${TALLISK_SANITIZE})
    elseif(NOT EMSCRIPTEN AND NOT in_tools)
      # Debian's hardening of what is installed (tests and tools go
      # without): checked string and memory functions where the compiler
      # optimises (the checks need it), and every relocation bound at
      # start-up so the tables can be made read-only.
      target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endif()
endfunction()

# tallisk_library(name SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
#
# A static library. Its headers are included by their path from the
# repository root ("convert/MidiReader.h"), but the library exports only its
# own folder: the helper makes <build>/include/<name>/<folder> a symbolic link
# to the library's source folder and puts <build>/include/<name> on the
# library's PUBLIC include path. A file can therefore include only headers of
# the libraries it links, and an include that points the wrong way between
# layers fails to compile. Libraries of the tests, benchmarks and fuzz
# targets export the root as well (see tallisk_target_options).
function(tallisk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})

  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(include_root "${PROJECT_BINARY_DIR}/include/${name}")
  get_filename_component(link_parent "${include_root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${link_parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_root}/${folder}" SYMBOLIC)
  target_include_directories(${name} PUBLIC "${include_root}")

  target_link_libraries(${name} PRIVATE ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
  tallisk_target_options(${name})
endfunction()

# tallisk_executable(name SOURCES ... [DEPS ...])
# Includes what its libraries export (and, under tests/, bench/ and fuzz/,
# the repository root).
function(tallisk_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  tallisk_target_options(${name})
endfunction()

# tallisk_test(name SOURCES ... [DEPS ...] [LABELS ...] [ENVIRONMENT ...] [NO_GTEST_MAIN])
# A GoogleTest binary registered with CTest, one CTest entry per test case.
function(tallisk_test name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  tallisk_target_options(${name})
  target_compile_definitions(${name} PRIVATE
    TALLISK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TALLISK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # gtest_discover_tests hands its PROPERTIES on as one flat list, so a
  # property with several values (two environment variables) would keep only
  # the first. The properties are set instead by a script that CTest runs
  # after the discovered tests have been defined.
  set(labels "${ARG_LABELS}")
  set(environment "${ARG_ENVIRONMENT}")
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(CONFIGURE OUTPUT "${properties_file}" @ONLY CONTENT [==[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES LABELS "@labels@" ENVIRONMENT "@environment@")
endif()
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# tallisk_write_link_interfaces()
# Writes <build>/layers/link-interfaces.txt, one line per project target:
#   name|what it links|what it hands on to its users
# both as CMake lists, read by scripts/check-layers.py. Call it once, after
# every target has been defined.
function(tallisk_write_link_interfaces)
  get_property(targets GLOBAL PROPERTY TALLISK_TARGETS)
  set(content "")
  foreach(target IN LISTS targets)
    string(APPEND content
      "${target}|$<TARGET_PROPERTY:${target},LINK_LIBRARIES>|$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>\n")
  endforeach()
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/layers/link-interfaces.txt" CONTENT "${content}")
endfunction()
