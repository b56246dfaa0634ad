# Fails when a screen reaches the store's facade instead of its own narrow
# interface. Run by CTest:
#   cmake -DROOT=<source dir> -P CheckStoreDoors.cmake
#
# A screen's interface to the store lives in ui/<family>/<Name>Store.h, and
# only its implementation (<Name>Store.cpp) includes store/FirestoreService.h,
# so a change to the facade recompiles the doors and no screen. A screen that
# cannot have a door yet would be listed below with the reason; a listed file
# that no longer includes the facade fails too, so its entry goes with the
# move.
cmake_minimum_required(VERSION 3.25)

set(facade "store/FirestoreService.h")
set(not_yet_moved "")

file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/ui/*.h" "${ROOT}/ui/*.cpp")
list(LENGTH found checked)
if(checked LESS 100)
  message(FATAL_ERROR "found only ${checked} files under ${ROOT}/ui")
endif()

set(failures "")
foreach(file IN LISTS found)
  file(STRINGS "${ROOT}/${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"${facade}\"")
  set(door FALSE)
  if(file MATCHES "^ui/[^/]+/[A-Za-z]+Store\\.cpp$")
    set(door TRUE)
  endif()
  if(file IN_LIST not_yet_moved)
    if(NOT hits)
      list(APPEND failures "${file}: no longer includes ${facade} (take it off the list)")
    endif()
  elseif(hits AND NOT door)
    list(APPEND failures "${file}: includes ${facade} (go through the screen's own store interface)")
  endif()
endforeach()

foreach(file IN LISTS not_yet_moved)
  if(NOT EXISTS "${ROOT}/${file}")
    list(APPEND failures "${file}: listed but gone (take it off the list)")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "Screens reaching the store's facade:\n  ${listed}")
endif()
