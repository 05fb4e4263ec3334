# The fuzz targets inside the sanitizer build: every fuzz/targets/*_fuzz.cpp
# is linked with fuzz/driver.cpp (seed replay, then a bounded deterministic
# mutation loop) against the modules its includes name, and registered with
# CTest as fuzz_<target>, so that the runs share the sanitizer build's objects
# and run in parallel with its tests. PLIXTA_FUZZ_SECONDS bounds each run.
set(PLIXTA_FUZZ_SECONDS 20 CACHE STRING "Seconds of mutation per fuzz target in CTest")

file(GLOB plixta_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*_fuzz.cpp)
foreach(source IN LISTS plixta_fuzz_sources)
  get_filename_component(target ${source} NAME_WE)
  file(STRINGS ${source} includes REGEX "^#include \"[a-z0-9_]+/")
  set(modules "")
  foreach(line IN LISTS includes)
    # cloud/<m>/ and platform/<m>/ headers belong to cloud_<m> and platform_<m>;
    # util/ holds headers whose time and text sources build as textutil.
    if(line MATCHES "^#include \"(cloud|platform)/([a-z0-9_]+)/")
      set(m ${CMAKE_MATCH_1}_${CMAKE_MATCH_2})
    else()
      string(REGEX REPLACE "^#include \"([a-z0-9_]+)/.*$" "\\1" m "${line}")
    endif()
    if(m STREQUAL "util")
      set(m textutil)
    endif()
    if(TARGET plixta_${m})
      list(APPEND modules plixta_${m})
    endif()
  endforeach()
  add_executable(${target} ${source} ${CMAKE_SOURCE_DIR}/fuzz/driver.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${modules})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_${target}
           COMMAND ${target} -max_total_time=${PLIXTA_FUZZ_SECONDS} -artifact=${CMAKE_BINARY_DIR}/fuzz/crash-${target}
                   ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 600)
endforeach()
