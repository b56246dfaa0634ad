# Fails on any #include that crosses a layer the wrong way. Run by CTest:
#   cmake -DROOT=<source dir> -P CheckLayers.cmake
#
# A layer may use only the layers LayerRules.cmake lists for it. Inside ui/,
# the theme uses no other UI folder, the shared components use only the
# theme, and no screen folder uses the shell (which composes the screens).
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake")

set(sources "")
foreach(layer IN LISTS MARROWICK_CHECKED_LAYERS)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  list(APPEND sources ${found})
endforeach()
set(violations "")
set(checked 0)
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  math(EXPR checked "${checked} + 1")
  set(area "")
  if(layer STREQUAL "ui")
    string(REGEX MATCH "^ui/([^/]+)/" _ "${file}")
    set(area "${CMAKE_MATCH_1}")
  endif()
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(NOT target IN_LIST MARROWICK_CHECKED_LAYERS)
      continue() # headers beside the file, generated headers
    endif()
    if(NOT target IN_LIST allowed_${layer} AND NOT target STREQUAL layer)
      list(APPEND violations "${file}: ${layer} may not include ${header}")
      continue()
    endif()
    if(layer STREQUAL "ui" AND target STREQUAL "ui")
      string(REGEX MATCH "^ui/([^/]+)/" _ "${header}")
      set(to "${CMAKE_MATCH_1}")
      if(to STREQUAL area)
        continue()
      endif()
      if(area STREQUAL "theme"
         OR (area STREQUAL "components" AND NOT to STREQUAL "theme")
         OR (NOT area STREQUAL "shell" AND to STREQUAL "shell"))
        list(APPEND violations "${file}: ui/${area} may not include ${header}")
      endif()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that cross a layer the wrong way:\n  ${text}")
endif()
message(STATUS "${checked} files keep to their layers")
