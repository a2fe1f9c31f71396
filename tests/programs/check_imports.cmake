# The Windows program imports from the system's core libraries alone: everything else (the
# common controls, visual styles, the shell, COM, the accessibility library, per-monitor DPI)
# is loaded when first used, so that a sticker that is only looked at starts without it. A
# direct call of such a library's function links it in without a word, as the toolchain links
# the common Windows libraries by default; this check is where that shows.
# Run as a test: cmake -DEXECUTABLE=PATH -DOBJDUMP=PATH "-DALLOWED=KERNEL32.dll;..." -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE _headers
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" _lines "${_headers}")
if(NOT _lines)
  message(FATAL_ERROR "${EXECUTABLE} lists no imported libraries, or ${OBJDUMP} says them otherwise")
endif()
string(TOLOWER "${ALLOWED}" _allowed)
set(_imported "")
set(_unexpected "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^DLL Name: *" "" _library "${_line}")
  string(STRIP "${_library}" _library)
  list(APPEND _imported "${_library}")
  string(TOLOWER "${_library}" _lower)
  if(NOT _lower IN_LIST _allowed)
    list(APPEND _unexpected "${_library}")
  endif()
endforeach()
if(_unexpected)
  list(JOIN _unexpected ", " _unexpected)
  message(FATAL_ERROR "${EXECUTABLE} imports ${_unexpected} at start; load it on first use "
                      "(SystemFunction in src/ui/win32/libraries.h)")
endif()
list(JOIN _imported ", " _imported)
message(STATUS "${EXECUTABLE} imports from ${_imported} only")
