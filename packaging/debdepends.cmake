# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE), with
# GALVORIN_PACKAGED_ELF naming the program and the module the package
# carries: adds the packages of the libraries they link to Depends, with the
# versions their symbols need, as Debian's own tool finds them.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps REQUIRED)
    # It runs in a source package's folder: one with debian/control.
    set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/debian")
    file(TOUCH "${work}/debian/control")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
            ${DPKG_SHLIBDEPS_EXECUTABLE} --ignore-missing-info -O ${GALVORIN_PACKAGED_ELF}
        WORKING_DIRECTORY "${work}"
        OUTPUT_VARIABLE found ERROR_VARIABLE complaints RESULT_VARIABLE failed)
    if(failed OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps found no library dependencies:\n${complaints}")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
endif()
