# Helpers shared by every module's CMakeLists.txt.

# Compile options of every test program. The code under test keeps the
# build's optimisation and debug information; the test programs themselves are
# built lightly optimised (-Og, which takes about 40 % off their compile time
# against -O2 and runs their own decoders and reference encoders at a useful
# speed) and, in the optimised build with debug information, with line tables
# only (-g1): backtraces and a debugger's stepping keep their files and lines,
# and the type and variable records of the test framework, about a quarter of
# each test file's compile time, are left out. The Debug build (the sanitizer
# run) keeps its full debug information.
set(CVX_TEST_COMPILE_OPTIONS -Og $<$<CONFIG:RelWithDebInfo>:-g1>)

# cvx_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test in it is registered with CTest.
function(cvx_add_tests name)
  if(NOT CVX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} cvxtestsupport GTest::gtest GTest::gtest_main GTest::gmock)
  # the source tree, for tests that read the model or the sample documents
  target_compile_definitions(${name} PRIVATE CVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${CVX_TEST_COMPILE_OPTIONS})
  if(CVX_PCH)
    cvx_test_pch()
    target_precompile_headers(${name} REUSE_FROM cvx_test_pch)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "CVX_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# The test framework and the standard headers most test files use,
# precompiled once for every test program (they share their compile options);
# it takes about a fifth off each test file in a full parallel build. Each test
# file still includes what it uses; configure with -DCVX_PCH=OFF to check that
# it builds without. (The libraries have none: a header of their own per
# target, for its own options, saved about 4 % of their units' time in a full
# build, no more than building the headers costs.) ccache caches the header's
# build too, so the test files keep hitting the cache after a clean.
function(cvx_test_pch)
  if(TARGET cvx_test_pch)
    return()
  endif()
  add_executable(cvx_test_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/test_pch_main.cpp)
  target_link_libraries(cvx_test_pch PRIVATE GTest::gtest)
  target_compile_definitions(cvx_test_pch PRIVATE CVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_options(cvx_test_pch PRIVATE ${CVX_TEST_COMPILE_OPTIONS})
  target_precompile_headers(cvx_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <string> <vector>)
endfunction()

# cvx_add_deliverable(<name> SOURCES <files...> LIBS <targets...> [ENTRY <file>])
# Builds the module twice from the same objects: <name>_static for the tests,
# and <name>.so (no "lib" prefix) with only its extern "C" exports visible.
# ENTRY names the file with the module's DllMain: it stays a unit of its own
# in a unity build, so that a program linking two modules' static archives
# takes each one's entry only when it uses it.
function(cvx_add_deliverable name)
  cmake_parse_arguments(D "" "ENTRY" "SOURCES;LIBS" ${ARGN})
  if(D_ENTRY)
    set_source_files_properties(${D_ENTRY} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_library(${name}_objects OBJECT ${D_SOURCES})
  target_link_libraries(${name}_objects PUBLIC ${D_LIBS})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name}_static PUBLIC ${name}_objects)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  # A module's own exports bind to itself first, as a DLL's calls do, even
  # where the platform library exports a function of the same name.
  target_link_options(${name} PRIVATE ${CVX_NO_UNDEFINED} -Wl,-Bsymbolic)
endfunction()

# cvx_add_resources(<target> SOURCES <tables.cpp...>)
# Compiles the C++ resource tables (CVX_RESOURCE_TABLE, platform/base/
# resource_table.h) into the shared object <target>, in its ".cvxrsrc"
# section: a program <target>_rc built from the tables writes the section as
# a generated source at build time. Files the tables name are relative to the
# calling CMakeLists.txt's folder. One call per target.
# cvx_add_resource_module(<name> SOURCES <tables.cpp...>): a module <name>.so
# that holds nothing but resources.
function(cvx_add_resources target)
  cmake_parse_arguments(R "" "" "SOURCES" ${ARGN})
  if(NOT TARGET cvx_rescomp)
    add_library(cvx_rescomp STATIC
      ${CMAKE_SOURCE_DIR}/platform/base/resource_table.cpp
      ${CMAKE_SOURCE_DIR}/platform/base/resource_templates.cpp
      ${CMAKE_SOURCE_DIR}/platform/base/dib.cpp
      ${CMAKE_SOURCE_DIR}/resources/compiler/cvxrc_main.cpp)
    target_include_directories(cvx_rescomp PUBLIC ${CMAKE_SOURCE_DIR})
  endif()
  add_executable(${target}_rc ${R_SOURCES})
  target_link_libraries(${target}_rc PRIVATE cvx_rescomp)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${target}_rc ${out} ${out}.d ${CMAKE_CURRENT_SOURCE_DIR}
    DEPENDS ${target}_rc
    DEPFILE ${out}.d
    COMMENT "Resource tables of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

function(cvx_add_resource_module name)
  cmake_parse_arguments(R "" "" "SOURCES" ${ARGN})
  add_library(${name} SHARED)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LINKER_LANGUAGE CXX)
  cvx_add_resources(${name} SOURCES ${R_SOURCES})
endfunction()
