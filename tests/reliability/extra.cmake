# Reliability tests: injected and real faults, kills and signals sent to the
# built programs, scale runs. They share the replacer's in-process harness
# (tests/replacer/zorvane_harness.cpp). The long variants are disabled tests
# that `make stress` runs.
file(GLOB zk_reliability_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(zk_reliability_srcs AND TARGET zorvane_core AND TARGET kelmith_core)
  add_executable(reliability_tests ${zk_reliability_srcs}
                                   ${CMAKE_CURRENT_LIST_DIR}/../replacer/zorvane_harness.cpp)
  target_link_libraries(reliability_tests PRIVATE zorvane_core kelmith_core ${zk_platform} GTest::gtest)
  target_include_directories(reliability_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(reliability_tests PRIVATE
    ZK_BUILD_DIR="${CMAKE_BINARY_DIR}" ZK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(reliability_tests zorvane kelmith)
  gtest_discover_tests(reliability_tests ${zk_gtest_discovery} PROPERTIES TIMEOUT 600)
endif()

# The fuzz corpus (fuzz/corpus/<target>/: inputs that once found a fault)
# replayed through each fuzz target, built here without the fuzzer.
file(GLOB zk_fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
list(FILTER zk_fuzz_srcs EXCLUDE REGEX "/(fuzz_support|replay_main)\\.cpp$")
if(TARGET zorvane_core AND TARGET kelmith_core)
  foreach(src ${zk_fuzz_srcs})
    get_filename_component(t ${src} NAME_WE)
    add_executable(fuzz_replay_${t} ${src} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp
                                    ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp)
    target_link_libraries(fuzz_replay_${t} PRIVATE zorvane_core kelmith_core ${zk_platform})
    target_include_directories(fuzz_replay_${t} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR})
    set_target_properties(fuzz_replay_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                      ${CMAKE_BINARY_DIR}/tests/reliability)
    add_test(NAME fuzz_corpus.${t} COMMAND fuzz_replay_${t} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${t})
    set_tests_properties(fuzz_corpus.${t} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
