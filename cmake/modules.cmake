# plixta_module(NAME SOURCES a.cpp b.cpp DEPS other_module lib)
# defines the static library plixta_NAME; headers are included as "NAME/x.hpp"
# from the src/ folder.
function(plixta_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(plixta_${name} STATIC ${M_SOURCES})
  target_include_directories(plixta_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(plixta_${name} PUBLIC ${M_DEPS})
endfunction()

# plixta_test(NAME SOURCES a_test.cpp DEPS plixta_x) defines a GoogleTest
# executable NAME and registers it with CTest.
function(plixta_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "PLIXTA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 300)
endfunction()
