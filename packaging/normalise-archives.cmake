# Run by cpack after each package is made (CPACK_POST_BUILD_SCRIPTS): a ZIP's entries are put in
# name order with the time SOURCE_DATE_EPOCH names, no owner and no extra time stamps, so that two
# builds of one commit give the same bytes in any folder, for any user (strip-nondeterminism,
# Debian's tool for this; the DOS times in a ZIP are local times, hence the time zone).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
find_program(STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${STRIP_NONDETERMINISM}" --type zip
            --timestamp "$ENV{SOURCE_DATE_EPOCH}" "${package}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
  endif()
endforeach()
