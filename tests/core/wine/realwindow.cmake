# The settings file's Windows file calls under Wine as CTest tests (included by
# tests/realwindow/CMakeLists.txt): each case a test of its own, wine-files.CASE, in a session
# with a Wine prefix, whose display the probe does not use. The cases are read from the runner.
set(WINE_FILES "${MORVANE_ROOT}/tests/core/wine/wine_files.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WINE_FILES}")
runner_cases(wine_files_cases COMMAND /usr/bin/python3 "${WINE_FILES}" --list)

realwindow_session(wine-files DIR "${WINDOWS}/wine-files" WM openbox WINE LABELS desktop wine)
foreach(case IN LISTS wine_files_cases)
  realwindow_test(wine-files.${case} SESSION wine-files
    COMMAND /usr/bin/python3 "${WINE_FILES}" "${WINDOWS}/tests/core/wine/files_probe.exe"
    "${WINDOWS}/wine-files" ${case})
  # The read-only disk wants root to mount it.
  set_tests_properties(wine-files.${case} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# The Windows program's starts under Wine that would go wrong unseen (no X server, a working
# folder Wine cannot enter), in the same session: wine-starts.CASE.
set(WINE_STARTS "${MORVANE_ROOT}/tests/core/wine/wine_starts.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WINE_STARTS}")
runner_cases(wine_starts_cases COMMAND /usr/bin/python3 "${WINE_STARTS}" --list)
foreach(case IN LISTS wine_starts_cases)
  realwindow_test(wine-starts.${case} SESSION wine-files
    COMMAND /usr/bin/python3 "${WINE_STARTS}" "${WINDOWS}/morvane-sticker.exe"
    "${WINDOWS}/wine-files" ${case})
endforeach()

# The Windows program's exceptions with its own record of those in hand, in the same session.
# The output goes through a file: a wineserver that this start may spawn keeps what it was given
# open, and CTest waits for its output pipe to close.
realwindow_test(wine-files.exceptions SESSION wine-files
  COMMAND bash -c [=[eval "$(tests/lib/fixture.sh env "$REALWINDOW_SESSION")" &&
    log=$REALWINDOW_SESSION/exceptions_probe.log && { wine "$0" >"$log" 2>&1; status=$?; } &&
    cat "$log" && exit $status]=] "${WINDOWS}/tests/programs/exceptions_probe.exe")
