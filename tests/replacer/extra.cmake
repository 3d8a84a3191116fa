# The replacer's tests also run the built program (in tmux).
if(TARGET replacer_tests AND TARGET zorvane)
  add_dependencies(replacer_tests zorvane)
endif()
