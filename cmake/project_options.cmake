# Compile settings shared by every program and library of the project.

# Console texts are written in UTF-8 in the sources and leave the programs as
# GBK (code page 936) bytes, or as UTF-8 in a build for Linux terminals.
set(BENCHRIG_CONSOLE_CHARSET "GBK" CACHE STRING "Encoding of the programs' console text: GBK or UTF-8")
set_property(CACHE BENCHRIG_CONSOLE_CHARSET PROPERTY STRINGS GBK UTF-8)
if(NOT BENCHRIG_CONSOLE_CHARSET MATCHES "^(GBK|UTF-8)$")
  message(FATAL_ERROR "BENCHRIG_CONSOLE_CHARSET must be GBK or UTF-8, not ${BENCHRIG_CONSOLE_CHARSET}")
endif()
function(benchrig_console_text target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=${BENCHRIG_CONSOLE_CHARSET})
  if(BENCHRIG_CONSOLE_CHARSET STREQUAL "UTF-8")
    target_compile_definitions(${target} PRIVATE BENCHRIG_CONSOLE_UTF8)
  endif()
endfunction()

function(benchrig_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# A compiler cache kept for the machine, outside the tree, as apt keeps its
# packages: a new clone or build folder compiles only what no earlier build
# on this machine compiled. Paths are taken relative to the tree (and the
# objects name no folder, below), so that a clone elsewhere finds what another
# clone compiled. BENCHRIG_COMPILER_CACHE=OFF, or CCACHE_DISABLE=1 in the
# environment, compiles everything.
option(BENCHRIG_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(BENCHRIG_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(BENCHRIG_CCACHE ccache)
  find_program(BENCHRIG_ENV env)
  if(BENCHRIG_CCACHE AND BENCHRIG_ENV)
    set(launcher ${BENCHRIG_ENV} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${BENCHRIG_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()

# The same commit gives the same objects wherever it is built: no folder
# names in the code or its debug information.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

if(WIN32)
  # Self-contained .exe files: the C++ runtime, libgcc and winpthread are
  # linked in, so only system DLLs (and axisdrive.dll) are needed beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # No link time in the PE headers either: the same bytes whenever built.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# nlohmann-json is header-only; the cross build gets Debian's copy through a
# private include folder, so the rest of /usr/include stays out of its path.
find_path(NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/json_include)
file(MAKE_DIRECTORY ${JSON_INCLUDE_DIR})
if(NOT EXISTS ${JSON_INCLUDE_DIR}/nlohmann)
  file(CREATE_LINK ${NLOHMANN_JSON_DIR}/nlohmann ${JSON_INCLUDE_DIR}/nlohmann SYMBOLIC)
endif()
add_library(json_header INTERFACE)
target_include_directories(json_header SYSTEM INTERFACE ${JSON_INCLUDE_DIR})

# Windows version resource of a program or library: product name,
# description and the project's version, shown by Explorer's properties and
# Get-Item. `file` is the binary's name when it is not <target>.exe.
function(benchrig_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(RC_NAME ${target})
  set(RC_FILE ${target}.exe)
  set(RC_FILETYPE VFT_APP)
  if(ARGC GREATER 2)
    set(RC_FILE ${ARGV2})
    set(RC_FILETYPE VFT_DLL)
    # A DLL's internal name is the file's that the programs load.
    get_filename_component(RC_NAME ${ARGV2} NAME_WE)
  endif()
  set(RC_DESCRIPTION "${description}")
  set(RC_VERSION ${PROJECT_VERSION})
  set(RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()

if(WIN32)
  enable_language(RC)
endif()
