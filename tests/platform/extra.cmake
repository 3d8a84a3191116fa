# Drive C: and the terminal make no system call of their own: each goes
# through platform/host.
add_test(NAME platform.raw_host_calls
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/raw_host_calls.sh ${CMAKE_SOURCE_DIR})
