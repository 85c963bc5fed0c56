# Fails when a source file includes a header from a layer above its own. Each folder under src/ is
# one layer, and dependencies run one way:
#
#   app                       the program's assembly; the only layer that names gtk
#   gtk                       the desktop layer
#   host, headless            the interface's other implementations: the page bridge, served assets
#                             and start-at-login (host), the simulated and headless platforms
#   shell, commands           side by side, neither includes the other
#   domain                    the task record, its queries and history
#   lib                       the base library
#   platform                  the interface every layer programs against, with the shortcut texts
#                             and the monitor geometry it takes
#
# Run as: cmake -DVODED_SOURCE_DIR=<tree> -P check_includes.cmake. Files under src/ are checked
# by these rules; the tools and benchmarks may use anything but the desktop layer.

cmake_minimum_required(VERSION 3.25)

if(NOT VODED_SOURCE_DIR)
  message(FATAL_ERROR "VODED_SOURCE_DIR is not set")
endif()

set(allowed_app app gtk host headless shell commands domain lib platform)
set(allowed_gtk gtk host lib platform)
set(allowed_host host lib platform)
set(allowed_headless headless lib platform)
set(allowed_shell shell domain lib platform)
set(allowed_commands commands domain lib platform)
set(allowed_domain domain lib platform)
set(allowed_lib lib platform)
set(allowed_platform platform)
set(allowed_tool app host headless shell commands domain lib platform)

# The layer of a path relative to src/, or "" for a path in no layer.
function(layer_of path out)
  if(path MATCHES "^(app|gtk|host|headless|shell|commands|domain|lib|platform)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(violations "")
file(GLOB_RECURSE sources RELATIVE ${VODED_SOURCE_DIR}
  ${VODED_SOURCE_DIR}/src/*.h ${VODED_SOURCE_DIR}/src/*.cpp
  ${VODED_SOURCE_DIR}/tools/*.h ${VODED_SOURCE_DIR}/tools/*.cpp
  ${VODED_SOURCE_DIR}/bench/*.h ${VODED_SOURCE_DIR}/bench/*.cpp)
foreach(source ${sources})
  if(source MATCHES "^src/(.*)$")
    layer_of("${CMAKE_MATCH_1}" from)
    if(from STREQUAL "")
      string(APPEND violations "\n  ${source} lies in no layer")
      continue()
    endif()
  else()
    set(from tool)
  endif()
  file(STRINGS ${VODED_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    layer_of("${header}" to)
    # Headers outside src/ (the benchmarks' and tests' support files) belong to their own trees.
    if(to STREQUAL "")
      if(NOT from STREQUAL "tool")
        string(APPEND violations "\n  ${source} includes ${header}, which lies in no layer")
      endif()
      continue()
    endif()
    if(NOT to IN_LIST allowed_${from})
      string(APPEND violations "\n  ${source} includes ${header}: layer ${from} may not use layer ${to}")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes running against the layers:${violations}")
endif()
list(LENGTH sources count)
message(STATUS "every include of ${count} files runs down the layers")
