# Fails when the shipped program holds a symbol of a test kit. Run by CTest:
#   cmake -DBINARY=<marrowick> -DNM=<nm> -DKITS=<source dir>/testkit -P CheckNoTestKitSymbols.cmake
#
# The kits' types are read from their headers, so a new fake is covered
# without editing this list.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE headers "${KITS}/*.h")
set(types "")
foreach(header IN LISTS headers)
  file(STRINGS "${header}" declarations REGEX "^(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[^;]*$")
  foreach(line IN LISTS declarations)
    string(REGEX REPLACE "^(class|struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\2" type "${line}")
    list(APPEND types "${type}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES types)
if(NOT types)
  message(FATAL_ERROR "no test kit types found under ${KITS}")
endif()

execute_process(COMMAND "${NM}" -C "${BINARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${BINARY}")
endif()
# A stripped or empty symbol table would pass vacuously.
if(NOT symbols MATCHES "mk::FirestoreService::")
  message(FATAL_ERROR "${BINARY} has no readable symbols to check")
endif()

set(found "")
if(symbols MATCHES "::testkit::")
  list(APPEND found "namespace testkit")
endif()
foreach(type IN LISTS types)
  if(symbols MATCHES "[ :(<,]${type}[:(< ,>&*]")
    list(APPEND found "${type}")
  endif()
endforeach()
if(found)
  list(JOIN found ", " text)
  message(FATAL_ERROR "${BINARY} contains test kit code: ${text}")
endif()
list(LENGTH types count)
message(STATUS "${BINARY} holds none of the ${count} test kit types")
