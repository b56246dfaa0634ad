# Fails when a file outside access/ spells one of the app's root trees.
# Run by CTest:
#   cmake -DROOT=<source dir> -P CheckDataPaths.cmake
#
# access/DataPaths.cpp is the one home of the trees' names; the check reads
# them from there, so a new tree is checked as soon as it is added. The
# generic layers (the database above all) name none of them, and every
# other layer builds its paths through DataPaths. Tests and test kits may
# spell paths out: they check the builder from outside.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake")

set(home "access/DataPaths.cpp")
file(STRINGS "${ROOT}/${home}" lines REGEX "QStringLiteral")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "QStringLiteral\\(\"([^\"/]+)\"\\)" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^mk_")
    list(APPEND names "${name}")
  endif()
endforeach()
list(LENGTH names count)
if(count LESS 5)
  message(FATAL_ERROR "found only ${count} tree names in ${home}: ${names}")
endif()

set(violations "")
set(checked 0)
foreach(layer IN LISTS MARROWICK_CHECKED_LAYERS)
  if(layer STREQUAL "access" OR layer STREQUAL "testkit")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS found)
    math(EXPR checked "${checked} + 1")
    file(READ "${ROOT}/${file}" text)
    foreach(name IN LISTS names)
      # The name as the start of a string or a path: "mk_users" or
      # "mk_users/..." (a longer name that merely starts the same is not it).
      string(REGEX MATCH "[\"'/]${name}[\"/]" hit "${text}")
      if(hit)
        list(APPEND violations "${file}: spells ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "tree names outside access/DataPaths (build the path there):\n  ${text}")
endif()
message(STATUS "${checked} files build their paths through DataPaths (${count} trees)")
