# Run by CPack once the Debian package is made (CPACK_POST_BUILD_SCRIPTS): the
# modes of the package's ar members, which CPack takes from the umask, as a
# build with the default umask gives them.
find_program(strip_nondeterminism strip-nondeterminism REQUIRED)
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(
    COMMAND ${strip_nondeterminism} --normalizers=+ar --type ar
            --timestamp $ENV{SOURCE_DATE_EPOCH} ${package}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
