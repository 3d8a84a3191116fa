# Script tests of the manual pages, the install rules and the Debian package
# (its contents, and lintian's verdict).
# Each exits 77 (skipped) when a tool it needs is not installed.
set(zk_package_tests ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME package.man_pages
         COMMAND sh ${zk_package_tests}/man_pages.sh ${PROJECT_VERSION}
                 ${CMAKE_SOURCE_DIR}/man/zorvane.1 ${CMAKE_SOURCE_DIR}/man/kelmith.1)
add_test(NAME package.install_uninstall
         COMMAND sh ${zk_package_tests}/install_uninstall.sh
                 ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_STRIP})
add_test(NAME package.deb
         COMMAND sh ${zk_package_tests}/deb.sh
                 ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
add_test(NAME package.lintian
         COMMAND sh ${zk_package_tests}/lintian.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR})
set_tests_properties(package.man_pages package.install_uninstall package.deb package.lintian
                     PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# Two copies of the tree at different paths give the same stripped programs.
# It builds the two programs twice, side by side (about 10 s); the sanitizer
# builds, whose programs nobody ships, leave it out.
if(NOT ZK_SANITIZE)
  add_test(NAME package.reproducible
           COMMAND sh ${zk_package_tests}/reproducible.sh
                   ${CMAKE_COMMAND} ${CMAKE_GENERATOR} ${CMAKE_CXX_COMPILER} ${CMAKE_BUILD_TYPE}
                   ${CMAKE_STRIP} ${CMAKE_SOURCE_DIR})
  # A high cost makes ctest start it first, beside the short tests.
  set_tests_properties(package.reproducible PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 COST 1000)
endif()

# The programs name no piece of the test seams, which a test program does.
add_test(NAME package.shipped_symbols
         COMMAND sh ${zk_package_tests}/shipped_symbols.sh ${CMAKE_NM}
                 $<TARGET_FILE:reliability_tests> $<TARGET_FILE:zorvane> $<TARGET_FILE:kelmith>)
set_tests_properties(package.shipped_symbols PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# The examples of the README, the manual page and --help run as shown.
find_program(ZK_PYTHON3 python3)
if(ZK_PYTHON3)
  add_test(NAME package.examples
           COMMAND ${ZK_PYTHON3} ${zk_package_tests}/examples.py $<TARGET_FILE_DIR:zorvane>
                   ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/man/zorvane.1)
  set_tests_properties(package.examples PROPERTIES TIMEOUT 120)
endif()
