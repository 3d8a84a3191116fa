# The line editor demo program that the tmux tests start.
if(TARGET conlib_tests)
  add_executable(edit_demo ${CMAKE_CURRENT_LIST_DIR}/demo/edit_demo.cpp)
  target_link_libraries(edit_demo PRIVATE conlib platform_bios platform_runtime platform_shipped)
  set_target_properties(edit_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                             ${CMAKE_BINARY_DIR}/tests/conlib)
  add_dependencies(conlib_tests edit_demo)
endif()
