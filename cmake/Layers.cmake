# A layer is one static library built from every source under its folder, so
# adding a file never means editing a list.
function(marrowick_layer name)
  cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  # Files of the folder that a library of their own builds instead.
  if(ARG_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  add_library(mk_${name} STATIC ${sources})
  target_include_directories(mk_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(mk_${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test program per folder under tests/, its cases discovered by CTest.
function(marrowick_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${name} ${sources})
  target_link_libraries(tests_${name} PRIVATE mk_testsupport ${ARG_DEPS})
  # Parameterised cases are named by their suite's name generator; the
  # printed parameter (a memory dump for a struct) stays out of the name.
  gtest_discover_tests(tests_${name}
    NO_PRETTY_TYPES
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LANG=C.UTF-8"
               TIMEOUT 300
               # `ctest -L server` runs one program's cases.
               LABELS ${name})
endfunction()

function(marrowick_bench name)
  add_executable(bench_${name} ${ARGN})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark mk_testkit_platform mk_testkit_cloud)
endfunction()
