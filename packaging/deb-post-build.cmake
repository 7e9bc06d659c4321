# Run by CPack once the Debian package is made (CPACK_POST_BUILD_SCRIPTS): the
# modes of the package's ar members, which CPack takes from the umask, as a
# build with the default umask gives them; then SHA256SUMS beside the package,
# for it and its bill of materials.
find_program(strip_nondeterminism strip-nondeterminism REQUIRED)
set(sums)
foreach(file ${CPACK_PACKAGE_FILES} ${CPACK_KOLVO_SBOM})
  if(file IN_LIST CPACK_PACKAGE_FILES)
    execute_process(
      COMMAND ${strip_nondeterminism} --normalizers=+ar --type ar
              --timestamp $ENV{SOURCE_DATE_EPOCH} ${file}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(SHA256 ${file} sum)
  get_filename_component(name ${file} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
