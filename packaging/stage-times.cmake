# Run by cpack before each package is made (CPACK_PRE_BUILD_SCRIPTS): every file of the staged
# install tree gets the time SOURCE_DATE_EPOCH names (scripts/release.sh sets it from the commit),
# so that the packages do not carry the times of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR CMAKE_HOST_WIN32)
  return()
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not set the staged files' times for ${CPACK_GENERATOR}")
endif()
