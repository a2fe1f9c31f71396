# The accessibility tests as CTest tests (included by tests/realwindow/CMakeLists.txt): each case
# a test of its own, SESSION.CASE, in a session of its window manager: with a private session bus
# for the Linux program (each case starts the accessibility bus's launcher on it), with a Wine
# prefix for the Windows program. The cases are read from the runners.
set(A11Y_PYTHON /usr/bin/python3) # Debian's, which has pyatspi and Xlib
set(ATSPI_TESTS "${MORVANE_ROOT}/tests/accessibility/atspi_tests.py")
set(WINE_A11Y_TESTS "${MORVANE_ROOT}/tests/accessibility/a11y_tests.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ATSPI_TESTS}" "${WINE_A11Y_TESTS}")
# One case: the probe's 120 s and the program's start and end.
set(A11Y_CASE_TIMEOUT 180)

runner_cases(atspi_cases COMMAND ${A11Y_PYTHON} "${ATSPI_TESTS}" --list)
runner_cases(wine_a11y_cases COMMAND ${A11Y_PYTHON} "${WINE_A11Y_TESTS}" --list)

# The Linux program as it ships, under openbox, Orca's case included; its sanitizer build under
# metacity (Orca runs once per user: the release build's session has its case alone).
realwindow_session(linux-accessibility DIR "${LINUX_RELEASE}/atspi-tests" WM openbox BUS
  LABELS desktop linux a11y wm-openbox)
realwindow_session(linux-accessibility-asan DIR "${LINUX_ASAN}/atspi-tests" WM metacity BUS
  LABELS desktop linux a11y asan wm-metacity)
foreach(case IN LISTS atspi_cases)
  realwindow_test(linux-accessibility.${case} SESSION linux-accessibility
    TIMEOUT ${A11Y_CASE_TIMEOUT} COMMAND ${A11Y_PYTHON} "${ATSPI_TESTS}"
    "${LINUX_RELEASE}/morvane-sticker" "${LINUX_RELEASE}/atspi-tests" ${case})
  if(NOT case STREQUAL "orca")
    realwindow_test(linux-accessibility-asan.${case} SESSION linux-accessibility-asan
      TIMEOUT ${A11Y_CASE_TIMEOUT} COMMAND ${A11Y_PYTHON} "${ATSPI_TESTS}"
      "${LINUX_ASAN}/morvane-sticker" "${LINUX_ASAN}/atspi-tests" ${case})
  endif()
endforeach()

# The Windows program under Wine, read through Active Accessibility by the probe.
realwindow_session(wine-accessibility DIR "${WINDOWS}/a11y-tests" WM openbox WINE
  LABELS desktop wine a11y wm-openbox)
foreach(case IN LISTS wine_a11y_cases)
  realwindow_test(wine-accessibility.${case} SESSION wine-accessibility
    TIMEOUT ${A11Y_CASE_TIMEOUT} COMMAND ${A11Y_PYTHON} "${WINE_A11Y_TESTS}"
    "${WINDOWS}/morvane-sticker.exe" "${WINDOWS}/tests/accessibility/a11y_probe.exe"
    "${WINDOWS}/a11y-tests" ${case})
endforeach()
