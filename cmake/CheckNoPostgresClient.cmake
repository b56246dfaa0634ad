# Fails when the desktop program needs PostgreSQL's client library: only the
# server keeps data in PostgreSQL. Run by CTest:
#   cmake -DBINARY=<marrowick> -DREADELF=<readelf> -P CheckNoPostgresClient.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${READELF}" -d "${BINARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed OR NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "${READELF} could not read the libraries ${BINARY} needs")
endif()
if(dynamic MATCHES "libpq\\.so")
  message(FATAL_ERROR "${BINARY} needs libpq")
endif()
