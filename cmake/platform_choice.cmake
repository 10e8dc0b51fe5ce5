# The platform that the programs reach is chosen by name: BENCHRIG_PLATFORM
# names a folder under platform/. On Windows that is always `windows`, the
# system itself; on Linux it is a Bluetooth backend (`simulated` unless a
# preset says otherwise), over the Linux layers in platform/linux_api (the
# declarations) and platform/linux (the system calls).
#
# The chosen folder's CMakeLists.txt declares what it brings:
#
#   benchrig_platform(BENCH_TOOLS ON|OFF
#                     BENCHMARKS <folder>...
#                     TEST_SUITES <suite>...)
#
#   BENCH_TOOLS  the bench tools are built, with the simulated stage
#                (libaxisdrive.so on Linux, axisdrive.dll on Windows)
#   BENCHMARKS   folders under performance/ whose programs are built
#   TEST_SUITES  `unit` for the GoogleTest unit tests, else a folder under
#                tests/ that pytest runs
#
# A backend builds its implementation of platform/bt_front/include/
# bt_backend.h into the library `bt_backend`.

if(WIN32)
  set(BENCHRIG_PLATFORM "windows")
else()
  set(BENCHRIG_PLATFORM "simulated" CACHE STRING "The folder under platform/ that the Linux build's Bluetooth calls reach")
  # A backend is a folder whose CMakeLists.txt declares it; Windows is none.
  set(declared "")
  if(EXISTS ${PROJECT_SOURCE_DIR}/platform/${BENCHRIG_PLATFORM}/CMakeLists.txt)
    file(STRINGS ${PROJECT_SOURCE_DIR}/platform/${BENCHRIG_PLATFORM}/CMakeLists.txt declared REGEX "^benchrig_platform\\(")
  endif()
  if(BENCHRIG_PLATFORM STREQUAL "windows" OR NOT declared)
    file(GLOB folders RELATIVE ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/platform/*/CMakeLists.txt)
    set(candidates "")
    foreach(folder ${folders})
      file(STRINGS ${PROJECT_SOURCE_DIR}/platform/${folder} declares REGEX "^benchrig_platform\\(")
      get_filename_component(name ${folder} DIRECTORY)
      if(declares AND NOT name STREQUAL "windows")
        list(APPEND candidates ${name})
      endif()
    endforeach()
    list(JOIN candidates ", " candidates)
    message(FATAL_ERROR "BENCHRIG_PLATFORM must name a Bluetooth backend under platform/ (${candidates}), "
                        "not \"${BENCHRIG_PLATFORM}\"")
  endif()
endif()

function(benchrig_platform)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "BENCH_TOOLS" "BENCHMARKS;TEST_SUITES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "benchrig_platform: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # A backend folder may also be built for another platform's use (the
  # Windows build's simulated bthprops.cpl): only the chosen one declares.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder STREQUAL BENCHRIG_PLATFORM)
    return()
  endif()
  if(NOT DEFINED ARG_BENCH_TOOLS)
    set(ARG_BENCH_TOOLS OFF)
  endif()
  set_property(GLOBAL PROPERTY BENCHRIG_BENCH_TOOLS ${ARG_BENCH_TOOLS})
  foreach(benchmark ${ARG_BENCHMARKS})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/performance/${benchmark})
      message(FATAL_ERROR "benchrig_platform: no benchmark performance/${benchmark}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY BENCHRIG_BENCHMARKS ${ARG_BENCHMARKS})
  foreach(suite ${ARG_TEST_SUITES})
    if(NOT suite STREQUAL "unit" AND NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/${suite})
      message(FATAL_ERROR "benchrig_platform: no test suite tests/${suite}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY BENCHRIG_TEST_SUITES ${ARG_TEST_SUITES})
endfunction()
