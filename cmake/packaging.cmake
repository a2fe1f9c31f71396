# Releases: the release settings, the version in the forms the files need, the install layout of
# the Windows program and the packages CPack makes from the install tree: a portable ZIP and an
# NSIS installer for Windows, a Debian package for Linux. Included by the top-level CMakeLists.txt
# before src/, as the Windows resources take the version from here; the install rules and CPack's
# settings are deferred to the end of the top-level folder, where the programs exist.

set(MORVANE_PUBLISHER "The Morvane Sticker authors" CACHE STRING
    "Publisher named by the installer, the system's list of apps and the Debian package")
# The Linux program's AppStream id, which its desktop entry is named after: reverse DNS of the
# project's domain, once chosen never changed (software centres know the program by it).
set(MORVANE_APP_ID "org.example.MorvaneSticker" CACHE STRING
    "AppStream id of the Linux program and the name of its desktop entry")
if(NOT MORVANE_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "MORVANE_APP_ID '${MORVANE_APP_ID}' is not a reverse-DNS id")
endif()

# Where users report problems and read the sources, for the software centres' listing.
set(MORVANE_BUG_TRACKER_URL "https://www.example.org/morvane-sticker/issues" CACHE STRING
    "Address of the bug tracker, in the AppStream metadata")
set(MORVANE_SOURCE_URL "https://www.example.org/morvane-sticker/source" CACHE STRING
    "Address where the sources can be browsed, in the AppStream metadata")
# Where the listing's pictures are served from: the folder that holds packaging/screenshots/'s
# files (sticker.png, options.png) as they are.
set(MORVANE_SCREENSHOTS_URL "https://www.example.org/morvane-sticker/screenshots" CACHE STRING
    "Address of the folder with the screenshots, in the AppStream metadata")

# The licence: the file LICENSE at the top of the sources, MIT as SPDX names it.
set(MORVANE_LICENSE_SPDX "MIT")
set(MORVANE_COPYRIGHT "Copyright (c) 2026 The Morvane Sticker authors")

# The release notes of this version, from CHANGELOG.md.
include("${PROJECT_SOURCE_DIR}/packaging/changelog.cmake")
morvane_changelog("${PROJECT_VERSION}")

# The version the packages and the programs carry: the project's, with a suffix for a build of
# sources that no commit holds (scripts/release.sh --dirty gives "+dirty"): "2.01+dirty" is a
# Debian version later than 2.01, and a version string for Windows and AppStream alike.
set(MORVANE_VERSION_SUFFIX "" CACHE STRING "Suffix of the packages' version, such as +dirty")
if(NOT MORVANE_VERSION_SUFFIX MATCHES "^(\\+[a-z0-9]+)?$")
  message(FATAL_ERROR "MORVANE_VERSION_SUFFIX '${MORVANE_VERSION_SUFFIX}' is not '+' and letters or digits")
endif()
set(MORVANE_VERSION "${PROJECT_VERSION}${MORVANE_VERSION_SUFFIX}")
string(REPLACE "<release version=\"${PROJECT_VERSION}\"" "<release version=\"${MORVANE_VERSION}\""
       MORVANE_APPSTREAM_RELEASES "${MORVANE_APPSTREAM_RELEASES}")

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

# NSIS strings: a dollar sign and a quote are escaped.
function(_morvane_nsis_string out value)
  string(REPLACE "$" "$$" value "${value}")
  string(REPLACE "\"" "$\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# _morvane_static_built_using(OUT): "source (= version), ..." of the Debian packages that hold the
# static libraries the Linux program links in (FLTK's, libstdc++'s and libgcc's), by dpkg; empty
# where dpkg knows none of them (a build outside Debian).
function(_morvane_static_built_using out)
  set(_files "")
  execute_process(COMMAND fltk-config --ldstaticflags OUTPUT_VARIABLE _flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  foreach(_flag IN LISTS _flags)
    if(_flag MATCHES "libfltk[^/]*\\.a$")
      list(APPEND _files "${_flag}")
    endif()
  endforeach()
  foreach(_library libstdc++.a libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_library}
                    OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND _files "${_file}")
  endforeach()
  set(_sources "")
  foreach(_file IN LISTS _files)
    get_filename_component(_file "${_file}" REALPATH)
    execute_process(COMMAND dpkg-query -S "${_file}" OUTPUT_VARIABLE _owner
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _result)
    if(_result EQUAL 0 AND _owner MATCHES "^([^:,]+)")
      execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})"
                              "${CMAKE_MATCH_1}"
                      OUTPUT_VARIABLE _source OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_source)
        list(APPEND _sources "${_source}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _sources)
  list(SORT _sources)
  list(JOIN _sources ", " _sources)
  set(${out} "${_sources}" PARENT_SCOPE)
endfunction()

# The install trees and CPack's settings, once the programs exist (deferred to the end of the
# top-level folder).
macro(_morvane_packaging)
  set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
  set(CPACK_PACKAGE_NAME morvane-sticker)
  set(CPACK_PACKAGE_VERSION "${MORVANE_VERSION}")
  set(CPACK_PACKAGE_VENDOR "${MORVANE_PUBLISHER}")
  set(CPACK_PACKAGE_CONTACT "${MORVANE_AUTHOR_EMAIL}")
  set(CPACK_PACKAGE_HOMEPAGE_URL "${MORVANE_AUTHOR_HOMEPAGE}")
  set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
  set(CPACK_RPM_PACKAGE_LICENSE "${MORVANE_LICENSE_SPDX}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "countdown to a chosen day on a small bar at the screen's top")
  # Debian shows the description as it stands: lines of at most 79 characters.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "A narrow, borderless bar at the top edge of the screen shows the days,\n"
      "hours, minutes and seconds left until the day chosen by the user begins.\n"
      "Its buttons end the program, open the options (target date, whether the\n"
      "bar stays above other windows, English or German), move the bar to the\n"
      "other end of the top edge and show the about box. The settings are a\n"
      "13-byte file, Quelbin.dat, in the folder the program is started in.")
  # Generator-specific names and settings (package file names) are chosen as CPack runs each.
  set(CPACK_PROJECT_CONFIG_FILE "${_packaging}/cpack-generators.cmake")
  # The same bytes from every build of one commit: see the two scripts.
  set(CPACK_PRE_BUILD_SCRIPTS "${_packaging}/stage-times.cmake")
  set(CPACK_POST_BUILD_SCRIPTS "${_packaging}/normalise-archives.cmake")
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  if(WIN32 AND TARGET morvane-sticker)
    # The Windows program: the executable and its read-me side by side at the top of the tree,
    # as they lie in the ZIP's folder and in the installed one.
    install(TARGETS morvane-sticker RUNTIME DESTINATION .)
    # The notes' own line ends are the substitution's, which NEWLINE_STYLE leaves as they are.
    string(REPLACE "\n" "\r\n" MORVANE_RELEASE_NOTES_CRLF "${MORVANE_RELEASE_NOTES}")
    configure_file("${_packaging}/windows/README.txt.in" "${PROJECT_BINARY_DIR}/packaging/README.txt"
                   @ONLY NEWLINE_STYLE CRLF)
    # The licence beside it, in Windows' line ends, with the licences of the parts the program
    # holds (the C++ runtime); the installer shows it on its licence page.
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _licence)
    file(READ "${_packaging}/windows/third-party.txt" _third_party)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/LICENSE" "${_packaging}/windows/third-party.txt")
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt"
         CONTENT "${_licence}${_third_party}" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${PROJECT_BINARY_DIR}/packaging/README.txt"
                  "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt" DESTINATION .)

    set(CPACK_GENERATOR ZIP NSIS)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "Morvane Sticker")
    # The NSIS generator finds the template (packaging/windows/NSIS.template.in) here; the
    # template hands CPack's values to the installer script.
    set(CPACK_MODULE_PATH "${_packaging}/windows")
    set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
    set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -WX)  # its warnings fail the package
    _morvane_nsis_string(CPACK_MORVANE_NSIS_PUBLISHER "${MORVANE_PUBLISHER}")
    _morvane_nsis_string(CPACK_MORVANE_NSIS_HOMEPAGE "${MORVANE_AUTHOR_HOMEPAGE}")
    set(CPACK_MORVANE_NSIS_VERSION "${MORVANE_VERSION}")
    set(CPACK_MORVANE_NSIS_VERSION_QUAD "${MORVANE_VERSION_QUAD}")
    list(GET _morvane_numbers 0 CPACK_MORVANE_NSIS_VERSION_MAJOR)
    list(GET _morvane_numbers 1 CPACK_MORVANE_NSIS_VERSION_MINOR)
    get_property(_icon GLOBAL PROPERTY MORVANE_ICON_FILE)
    set(CPACK_MORVANE_NSIS_ICON "${_icon}")
    set(CPACK_MORVANE_NSIS_SCRIPT "${_packaging}/windows/installer.nsh")
    set(CPACK_MORVANE_NSIS_STRINGS "${_packaging}/windows/strings.nsh")
    set(CPACK_MORVANE_NSIS_PROGRAM "morvane-sticker.exe")
    set(CPACK_MORVANE_NSIS_LICENSE "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt")
    set(CPACK_MORVANE_SIGN_SCRIPT "${_packaging}/sign.sh")
    _morvane_nsis_string(CPACK_MORVANE_NSIS_COPYRIGHT "${MORVANE_COPYRIGHT}")
  elseif(UNIX AND NOT APPLE AND MORVANE_BACKEND_FLTK)
    # The Linux program's own install rules put it, its desktop entry and its icons into the
    # tree; the Debian package adds the copyright file and a changelog in its documentation.
    include(GNUInstallDirs)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_PUBLISHER} <${MORVANE_AUTHOR_EMAIL}>")
    # The dependencies on the system's libraries are computed by dpkg-shlibdeps and added to a
    # face with Arial's metrics, which the designs were laid out with (any of the three). What it
    # cannot see is recommended: xdg-open, which the about box hands its addresses to, and the two
    # libraries the program loads only when it needs them: XRandR, by which it follows a change
    # of the screen's size, and libsystemd, whose D-Bus library screen readers read it through.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2 | fonts-croscore")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libxrandr2, libsystemd0")
    # The program linked statically names the Debian sources of what it holds (FLTK, the C++
    # runtime) in Static-Built-Using, as Debian's policy asks. CPack has no setting for the
    # field: it goes after the Source field, which CPack writes as it is given.
    if(NOT MORVANE_FLTK_SHARED)
      _morvane_static_built_using(_built_using)
      if(_built_using)
        set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nStatic-Built-Using: ${_built_using}")
      endif()
    endif()

    # The documents Debian asks for: the copyright, a changelog and a manual page. Their dates
    # are the sources' (SOURCE_DATE_EPOCH, when set).
    set(_doc "${PROJECT_BINARY_DIR}/packaging/doc")
    string(TIMESTAMP MORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP MORVANE_MANUAL_DATE "%Y-%m-%d" UTC)
    string(TIMESTAMP MORVANE_YEAR "%Y" UTC)
    configure_file("${_packaging}/debian/changelog.in" "${_doc}/changelog" @ONLY)
    configure_file("${_packaging}/debian/copyright.in" "${_doc}/copyright" @ONLY)
    # The manual page's author line: a hyphen and a backslash as roff wants them.
    string(REPLACE "\\" "\\e" MORVANE_MAN_PUBLISHER "${MORVANE_PUBLISHER}")
    string(REPLACE "-" "\\-" MORVANE_MAN_PUBLISHER "${MORVANE_MAN_PUBLISHER}")
    string(REPLACE "-" "\\-" MORVANE_MAN_EMAIL "${MORVANE_AUTHOR_EMAIL}")
    configure_file("${_packaging}/debian/morvane-sticker.1.in" "${_doc}/morvane-sticker.1" @ONLY)
    # What software centres read: the AppStream metadata, with the releases of CHANGELOG.md.
    _morvane_xml_text(MORVANE_METAINFO_HOMEPAGE "${MORVANE_AUTHOR_HOMEPAGE}")
    _morvane_xml_text(MORVANE_METAINFO_PUBLISHER "${MORVANE_PUBLISHER}")
    _morvane_xml_text(MORVANE_METAINFO_EMAIL "${MORVANE_AUTHOR_EMAIL}")
    _morvane_xml_text(MORVANE_METAINFO_BUG_TRACKER "${MORVANE_BUG_TRACKER_URL}")
    _morvane_xml_text(MORVANE_METAINFO_SOURCE "${MORVANE_SOURCE_URL}")
    string(REGEX REPLACE "/+$" "" _screenshots "${MORVANE_SCREENSHOTS_URL}")
    _morvane_xml_text(MORVANE_METAINFO_SCREENSHOTS "${_screenshots}")
    # The developer's id: the app id's domain part (org.example of org.example.MorvaneSticker).
    string(REGEX REPLACE "\\.[^.]*$" "" MORVANE_METAINFO_DEVELOPER_ID "${MORVANE_APP_ID}")
    configure_file("${_packaging}/linux/metainfo.xml.in"
                   "${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/packaging/${MORVANE_APP_ID}.metainfo.xml"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
    # gzip without a name or time stamp in its header, as Debian wants it and the same each run.
    foreach(_name changelog morvane-sticker.1)
      add_custom_command(OUTPUT "${_doc}/${_name}.gz"
        COMMAND gzip -9 -n -c "${_doc}/${_name}" > "${_doc}/${_name}.gz"
        DEPENDS "${_doc}/${_name}"
        COMMENT "Compressing ${_name} for the Debian package")
    endforeach()
    add_custom_target(morvane_package_doc ALL
                      DEPENDS "${_doc}/changelog.gz" "${_doc}/morvane-sticker.1.gz")
    install(FILES "${_doc}/copyright" "${_doc}/changelog.gz"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME}")
    # The launcher shares the program's page.
    file(CREATE_LINK morvane-sticker.1.gz "${_doc}/morvane-sticker-launch.1.gz" SYMBOLIC)
    install(FILES "${_doc}/morvane-sticker.1.gz" "${_doc}/morvane-sticker-launch.1.gz"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
  if(CPACK_GENERATOR)
    include(CPack)
  endif()
endmacro()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _morvane_packaging)
