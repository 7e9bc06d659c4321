# Writes the SHA-256 sums of FILES, by their names, into OUTPUT, in the form
# that "sha256sum -c" checks.
#
#   cmake -DOUTPUT=SHA256SUMS "-DFILES=a;b" -P KolvoSums.cmake
set(sums)
foreach(file ${FILES})
  file(SHA256 ${file} sum)
  get_filename_component(name ${file} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT} "${sums}")
