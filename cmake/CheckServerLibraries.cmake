# Fails when the server program needs a desktop library (Qt GUI, D-Bus, the
# keychain): a server has no use for them, and its package would pull them
# in. Run by CTest:
#   cmake -DBINARY=<marrowick-server> -DREADELF=<readelf> -P CheckServerLibraries.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${READELF}" -d "${BINARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed OR NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "${READELF} could not read the libraries ${BINARY} needs")
endif()
foreach(library libQt6Gui libQt6DBus libQt6Widgets libqt6keychain)
  if(dynamic MATCHES "${library}\\.so")
    message(FATAL_ERROR "${BINARY} needs ${library}")
  endif()
endforeach()
