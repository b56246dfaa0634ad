# Fails when a client's header brings in the engine, so that a change to the
# engine would recompile every file that holds a database client. Run by CTest:
#   cmake -DROOT=<source dir> -P CheckClientHeaders.cmake
#
# Follows each client header's includes of the project's own headers, at any
# depth, and names the chain that reaches the engine's header.
cmake_minimum_required(VERSION 3.25)

set(engine "cloud/docdb/Engine.h")
set(clients "cloud/docdb/Database.h" "cloud/functions/Functions.h")

set(failures "")
foreach(client IN LISTS clients)
  set(queue "${client}")
  set(seen "${client}")
  # How each header was reached, to name the whole chain.
  set(via_${client} "${client}")
  while(queue)
    list(POP_FRONT queue header)
    if(NOT EXISTS "${ROOT}/${header}")
      continue()
    endif()
    file(STRINGS "${ROOT}/${header}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(included IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${included}")
      set(via_${included} "${via_${header}} -> ${included}")
      if(included STREQUAL engine)
        list(APPEND failures "${via_${included}}")
      else()
        list(APPEND queue "${included}")
      endif()
    endforeach()
  endwhile()
endforeach()

if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "A client's header brings in the engine:\n  ${listed}")
endif()
