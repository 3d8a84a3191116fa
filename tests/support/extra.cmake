# no_tmpfile: a launcher for tests that runs a command where open and openat
# refuse O_TMPFILE (a seccomp filter), as on a file system without nameless
# files. Built beside the reliability tests, which run the programs under it.
add_executable(no_tmpfile ${CMAKE_CURRENT_LIST_DIR}/no_tmpfile.cpp)
set_target_properties(no_tmpfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                            ${CMAKE_BINARY_DIR}/tests/support)
if(TARGET reliability_tests)
  add_dependencies(reliability_tests no_tmpfile)
endif()
