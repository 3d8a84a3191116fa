# The end-to-end tests run the built kelmith program.
if(TARGET linemover_tests AND TARGET kelmith)
  add_dependencies(linemover_tests kelmith)
endif()
