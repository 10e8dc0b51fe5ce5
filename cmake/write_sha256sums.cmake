# Runs inside CPack once the package's files are staged: writes SHA256SUMS
# (sha256sum's format) over every staged file.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER staged EXCLUDE REGEX "(^|/)SHA256SUMS$")
list(SORT staged)
set(sums "")
foreach(file IN LISTS staged)
  file(SHA256 ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/SHA256SUMS "${sums}")
