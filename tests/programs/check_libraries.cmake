# The Linux program needs only the system's C and X libraries: FLTK and the C++ runtime are linked
# into it, and the D-Bus library the accessibility bridge speaks with is loaded only once a bus
# answers. Run as a test: cmake -DPROGRAM=PATH -P check_libraries.cmake
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE _libraries RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ldd cannot read ${PROGRAM}")
endif()
# With -DSHARED=ON the other way round: the build for distributions needs FLTK and the C++
# runtime as shared libraries.
foreach(_library fltk libstdc\\+\\+ libgcc_s)
  if(SHARED AND NOT _libraries MATCHES "(^|[\n\t /])(lib)?${_library}[^\n]*")
    message(FATAL_ERROR "${PROGRAM} does not need the shared ${_library}, which it should")
  elseif(NOT SHARED AND _libraries MATCHES "(^|[\n\t /])(lib)?${_library}[^\n]*")
    message(FATAL_ERROR "${PROGRAM} needs a shared library it should contain: ${CMAKE_MATCH_0}")
  endif()
endforeach()
# Neither way does it link any of the accessibility or D-Bus libraries: a desktop without a
# screen reader loads none of them.
foreach(_library glib gobject atk atspi dbus systemd)
  if(_libraries MATCHES "(^|[\n\t /])lib${_library}[^\n]*")
    message(FATAL_ERROR "${PROGRAM} links ${CMAKE_MATCH_0}, which it loads only for a screen reader")
  endif()
endforeach()
message(STATUS "${PROGRAM} needs:\n${_libraries}")
