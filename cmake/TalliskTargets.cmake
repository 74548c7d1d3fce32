# One helper per kind of target. Warnings, floating-point settings and
# sanitizers are set on each project target, never globally, so that third-party
# code is built as its authors intend.

function(tallisk_target_options target)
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
    endif()
  endif()
endfunction()

# tallisk_library(name [STATIC] SOURCES ... [DEPS ...])
function(tallisk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
  tallisk_target_options(${name})
endfunction()

# tallisk_executable(name SOURCES ... [DEPS ...])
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
