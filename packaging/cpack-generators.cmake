# Read by cpack as it runs each generator: what differs between the packages of one build.
if(CPACK_GENERATOR STREQUAL "NSIS")
  # The ZIP keeps CPack's name, morvane-sticker-<version>-win64; the installer is its -setup.
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-win64-setup")
  # Given a certificate (scripts/release.sh), makensis signs the uninstaller it writes and the
  # installer.
  if(NOT "$ENV{MORVANE_SIGN_PKCS12}" STREQUAL "")
    set(CPACK_MORVANE_NSIS_SIGN "${CPACK_MORVANE_SIGN_SCRIPT}")
  else()
    set(CPACK_MORVANE_NSIS_SIGN "")
  endif()
endif()
