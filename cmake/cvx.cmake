# Helpers shared by every module's CMakeLists.txt.

# cvx_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test in it is registered with CTest.
function(cvx_add_tests name)
  if(NOT CVX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "CVX_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# cvx_add_deliverable(<name> SOURCES <files...> LIBS <targets...>)
# Builds the module twice from the same objects: <name>_static for the tests,
# and <name>.so (no "lib" prefix) with only its extern "C" exports visible.
function(cvx_add_deliverable name)
  cmake_parse_arguments(D "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${D_SOURCES})
  target_link_libraries(${name}_objects PUBLIC ${D_LIBS})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name}_static PUBLIC ${name}_objects)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
