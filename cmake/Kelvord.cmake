# Small helpers so that every folder declares its targets the same way.

# kelvord_library(<name> SOURCES <files...> [DEPS <targets...>])
# One static library per folder of the layout.
function(kelvord_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kelvord_test(<name> SOURCES <files...> [DEPS <targets...>] [RUN_SERIAL]
#              [HOST_ONLY <why>] [HOST_ONLY_TESTS <why> <gtest patterns...>])
# A GoogleTest program; each test case becomes one CTest test, so ctest -j
# spreads them over the cores. Tests must not depend on the order they run in.
#
# A build for the board (cross-compiled, its programs run under qemu-user)
# leaves out what cannot run there: a HOST_ONLY suite is neither built by
# default nor run, and the tests matching a HOST_ONLY_TESTS pattern are not
# run; kelvord_host_only records each with its reason.
function(kelvord_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT;HOST_ONLY" "SOURCES;DEPS;HOST_ONLY_TESTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING AND ARG_HOST_ONLY)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    kelvord_host_only(${name} "${ARG_HOST_ONLY}")
    return()
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  set(filter)
  if(CMAKE_CROSSCOMPILING AND ARG_HOST_ONLY_TESTS)
    list(POP_FRONT ARG_HOST_ONLY_TESTS why)
    list(JOIN ARG_HOST_ONLY_TESTS " " tests)
    kelvord_host_only("${name} ${tests}" "${why}")
    list(JOIN ARG_HOST_ONLY_TESTS ":" patterns)
    set(filter TEST_FILTER "-${patterns}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES ${props})
endfunction()

# kelvord_host_only(<what> <why>)
# Records a suite or test that a build for the board leaves out, and why; the
# root CMakeLists.txt writes the list to host-only.txt in the build folder.
function(kelvord_host_only what why)
  set_property(GLOBAL APPEND PROPERTY KELVORD_HOST_ONLY "${what}: ${why}")
endfunction()

# kelvord_bench(<name> SOURCES <files...> [DEPS <targets...>])
# A Google Benchmark program. CTest runs it once, briefly, so that it keeps
# building and running; the figures are read by hand from a full run.
function(kelvord_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(KELVORD_TESTS)
    add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.01)
    set_tests_properties(bench.${name} PROPERTIES LABELS bench TIMEOUT 300)
  endif()
endfunction()

# kelvord_fuzz(<name> SOURCES <files...> [DEPS <targets...>])
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>/.
function(kelvord_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY KELVORD_FUZZERS ${name})
endfunction()
