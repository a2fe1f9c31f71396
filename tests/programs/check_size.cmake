# The executable stays within its size limit, so that a change that pulls in a large library shows.
# Run as a test: cmake -DEXECUTABLE=PATH -DLIMIT=BYTES -P check_size.cmake
if(NOT EXISTS "${EXECUTABLE}")
  message(FATAL_ERROR "no executable at ${EXECUTABLE}")
endif()
file(SIZE "${EXECUTABLE}" _size)
if(_size GREATER LIMIT)
  math(EXPR _over "${_size} - ${LIMIT}")
  message(FATAL_ERROR "${EXECUTABLE} is ${_size} bytes, ${_over} over the limit of ${LIMIT}")
endif()
message(STATUS "${EXECUTABLE} is ${_size} bytes, within ${LIMIT}")
