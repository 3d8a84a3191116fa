# Read by CPack while it builds the Debian package. When dpkg-shlibdeps is not
# used, this fills the Depends field from the shared libraries that the
# programs need: for each one, the package that owns it, at least in the
# version installed on this machine.

if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS
   AND NOT CPACK_DEBIAN_PACKAGE_DEPENDS)
  include(${CPACK_ZK_BINARIES_FILE})

  function(zk_fail why)
    message(FATAL_ERROR "cannot work out the package dependencies: ${why}\n"
                        "Install dpkg-dev (dpkg-shlibdeps), or give them with "
                        "-D CPACK_DEBIAN_PACKAGE_DEPENDS=...")
  endfunction()

  # The package that owns a library file. With a merged /usr a file may be
  # registered under /lib or under /usr/lib, so both spellings are tried.
  function(zk_owner path out)
    file(REAL_PATH "${path}" real)
    set(candidates "${path}" "${real}")
    foreach(p IN ITEMS "${path}" "${real}")
      if(p MATCHES "^/usr(/.*)$")
        list(APPEND candidates "${CMAKE_MATCH_1}")
      else()
        list(APPEND candidates "/usr${p}")
      endif()
    endforeach()
    foreach(p IN LISTS candidates)
      execute_process(COMMAND dpkg-query -S "${p}" OUTPUT_VARIABLE found
                      RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND found MATCHES "^([^:, ]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    zk_fail("no installed package owns ${path}")
  endfunction()

  set(packages)
  foreach(binary IN LISTS ZK_DEB_BINARIES)
    execute_process(COMMAND readelf -d "${binary}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      zk_fail("readelf -d ${binary} failed")
    endif()
    execute_process(COMMAND ldd "${binary}" OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      zk_fail("ldd ${binary} failed")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
    foreach(entry IN LISTS needed)
      string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" soname "${entry}")
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${soname}")
      # ldd names the dynamic loader by its path alone, with no "=>".
      if(loaded MATCHES "${pattern} => ([^ \n]+)")
        set(where "${CMAKE_MATCH_1}")
      elseif(loaded MATCHES "[ \t](/[^ \n]*/${pattern}) \\(")
        set(where "${CMAKE_MATCH_1}")
      else()
        zk_fail("ldd does not show where ${soname} of ${binary} is")
      endif()
      zk_owner("${where}" owner)
      list(APPEND packages "${owner}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)

  set(depends)
  foreach(package IN LISTS packages)
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${package}"
                    OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0 OR version STREQUAL "")
      zk_fail("dpkg-query does not know the version of ${package}")
    endif()
    # The upstream part: no epoch, no Debian revision.
    string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
    string(REGEX REPLACE "-[^-]*$" "" version "${version}")
    list(APPEND depends "${package} (>= ${version})")
  endforeach()
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
