# Installs the manual pages and describes the Debian package of both programs
# (`make package`, or `cpack -G DEB` in a build directory). The programs' own
# install rules live beside them in replacer/ and linemover/.

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/man/zorvane.1 ${CMAKE_CURRENT_SOURCE_DIR}/man/kelmith.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man_pages)

# What the package holds beside the programs: the manual pages compressed as
# Debian has them (gzip -9n: no name, no time stamp), the changelog, likewise
# compressed, and the copyright file. A plain `cmake --install` leaves this
# component out (it installs the programs and the plain manual pages); the
# package takes it in place of the plain pages.
find_program(ZK_GZIP gzip REQUIRED)
set(zk_package_docs)
foreach(doc man/zorvane.1 man/kelmith.1 cmake/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${CMAKE_BINARY_DIR}/package_docs/${name}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${ZK_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${doc} > ${gz}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND zk_package_docs ${gz})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package_docs)
add_custom_target(zk_package_docs ALL DEPENDS ${zk_package_docs})
install(FILES ${CMAKE_BINARY_DIR}/package_docs/zorvane.1.gz
              ${CMAKE_BINARY_DIR}/package_docs/kelmith.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT package_docs EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/copyright
              ${CMAKE_BINARY_DIR}/package_docs/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorvane
        COMPONENT package_docs EXCLUDE_FROM_ALL)

set(ZK_DEB_MAINTAINER "zorvane and kelmith maintainers <maintainers@zorvane.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZK_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive character replacer and line mover for files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "zorvane replaces a sequence of bytes by another in every file that matches\n"
       "a wildcard mask, after a short dialogue on the terminal. kelmith moves the\n"
       "lines of a text file that contain a given text into a file of their own.\n"
       "Both see the file system as a DOS drive C: with 8.3 names.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian ships programs without their debugging symbols.
set(CPACK_STRIP_FILES TRUE)

# One package that holds the programs (the default component) and the
# package's documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified package_docs)

# Dependencies: dpkg-shlibdeps (package dpkg-dev) reads them from the binaries.
# Without it, zk_deb_depends.cmake works them out at packaging time from the
# libraries the binaries need and the packages that own those libraries.
find_program(ZK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zk_deb_binaries.cmake
     CONTENT "set(ZK_DEB_BINARIES \"$<TARGET_FILE:zorvane>;$<TARGET_FILE:kelmith>\")\n")
# CPack passes on only the variables whose names begin with CPACK_.
set(CPACK_ZK_BINARIES_FILE ${CMAKE_BINARY_DIR}/zk_deb_binaries.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/zk_deb_depends.cmake)

include(CPack)
