# Releases: the release settings, the version in the forms the files need, the install layout of
# the Windows program and the packages CPack makes from the install tree: a portable ZIP and an
# NSIS installer for Windows, a Debian package for Linux. Included by the top-level CMakeLists.txt
# before src/, as the Windows resources take the version from here; the install rules and CPack's
# settings are deferred to the end of the top-level folder, where the programs exist.

set(MORVANE_PUBLISHER "The Morvane authors" CACHE STRING
    "Publisher named by the installer, the system's list of apps and the Debian package")

# The project's version as written (2.01) names the packages and is what a user reads; Windows'
# version fields take four numbers, 2.1.0.0 ("01" is 1).
set(_morvane_numbers "")
foreach(_part MAJOR MINOR PATCH TWEAK)
  set(_number "${PROJECT_VERSION_${_part}}")
  if(_number STREQUAL "")
    set(_number 0)
  endif()
  math(EXPR _number "${_number}")
  list(APPEND _morvane_numbers ${_number})
endforeach()
list(JOIN _morvane_numbers "." MORVANE_VERSION_QUAD)
list(JOIN _morvane_numbers ", " MORVANE_VERSION_COMMAS)
