# Runs inside CPack once the zip is made: rewrites it with one time on every
# member (reproducible_zip.py): SOURCE_DATE_EPOCH where it is set, else the
# commit's, else (outside a Git checkout) the first that a zip can hold.
set(seconds "$ENV{SOURCE_DATE_EPOCH}")
if(NOT seconds MATCHES "^[0-9]+$")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CPACK_BENCHRIG_SOURCE_DIR}
                  OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT seconds MATCHES "^[0-9]+$")
  set(seconds 315532800)
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_BENCHRIG_PYTHON} ${CPACK_BENCHRIG_SOURCE_DIR}/cmake/reproducible_zip.py ${package}
                          ${seconds}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
