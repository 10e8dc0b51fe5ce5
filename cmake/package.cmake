# Release package of the station tools (Windows build):
#   cmake --build --preset windows --target package
# makes dist/benchrig-station-<version>-win64.zip with the four programs, the
# station guide, SHA256SUMS, and the simulated libraries (the simulated
# stage's axisdrive.dll, the simulated Bluetooth's bthprops.cpl) in simulator/.

set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
install(TARGETS simulated_stage simulated_bthprops RUNTIME DESTINATION simulator LIBRARY DESTINATION simulator)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/simulator-README.txt DESTINATION simulator RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/neighbourhood-example.json ${PROJECT_SOURCE_DIR}/packaging/adb.cmd
        DESTINATION simulator)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME benchrig-station)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME benchrig-station-${PROJECT_VERSION}-win64)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write_sha256sums.cmake)
# The same bytes whenever and wherever the zip is made: its members carry
# one time (reproducible_package.cmake), and the binaries keep the time
# stamp 0 that the build gave them (pe_strip.sh).
find_program(BENCHRIG_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CPACK_BENCHRIG_PYTHON ${BENCHRIG_PYTHON})
set(CPACK_BENCHRIG_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_package.cmake)
include(CPack)
