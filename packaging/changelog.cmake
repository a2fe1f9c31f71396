# The release notes: reads CHANGELOG.md at the top of the sources, one section a version
# ("## VERSION (YYYY-MM-DD)", then items "- text" continued on lines indented by two blanks),
# and gives the packages what they take from it. Included by cmake/packaging.cmake.
#
#   morvane_changelog(VERSION)  sets, from the section of VERSION (which must be there):
#     MORVANE_RELEASE_DATE     its date, YYYY-MM-DD
#     MORVANE_RELEASE_NOTES    its items as written, one "- text" and "  text" line each
#     MORVANE_DEBIAN_NOTES     the same as a Debian changelog's items ("  * text", "    text")
#     MORVANE_APPSTREAM_RELEASES  every section as an AppStream <release> element, newest first

function(_morvane_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(morvane_changelog version)
  set(_file "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
  file(READ "${_file}" _text)
  # A semicolon would split a CMake list: it stands as a mark until the texts are made.
  string(REPLACE ";" "%semicolon%" _text "${_text}")
  string(REPLACE "\r" "" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")

  set(_current "")  # the version whose section is being read
  set(_found FALSE)
  set(_notes "")
  set(_debian "")
  set(_releases "")
  set(_item "")     # the item being read, its lines joined
  set(_items "")    # the section's items, for AppStream
  # Ends the item being read and, at a new heading or the end, the section.
  macro(_end_item)
    if(NOT _item STREQUAL "")
      _morvane_xml_text(_xml "${_item}")
      string(APPEND _items "          <li>${_xml}</li>\n")
      set(_item "")
    endif()
  endmacro()
  macro(_end_section)
    _end_item()
    if(NOT _current STREQUAL "")
      if(_items STREQUAL "")
        message(FATAL_ERROR "CHANGELOG.md: version ${_current} lists nothing")
      endif()
      string(APPEND _releases
             "    <release version=\"${_current}\" date=\"${_date}\">\n"
             "      <description>\n        <ul>\n${_items}        </ul>\n      </description>\n"
             "    </release>\n")
      set(_items "")
    endif()
  endmacro()

  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(_line MATCHES "^## ")
      _end_section()
      if(NOT _line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        message(FATAL_ERROR "CHANGELOG.md:${_number}: expected '## VERSION (YYYY-MM-DD)'")
      endif()
      set(_current "${CMAKE_MATCH_1}")
      set(_date "${CMAKE_MATCH_2}")
      if(_current STREQUAL version)
        set(_found TRUE)
        set(MORVANE_RELEASE_DATE "${_date}" PARENT_SCOPE)
      endif()
    elseif(_current STREQUAL "" OR _line STREQUAL "")
      continue()
    elseif(_line MATCHES "^- (.+)$" OR _line MATCHES "^  ([^ ].*)$")
      string(REPLACE "%semicolon%" ";" _written "${_line}")
      string(LENGTH "${_written}" _length)
      if(_length GREATER 74)
        message(FATAL_ERROR "CHANGELOG.md:${_number}: longer than 74 characters")
      endif()
      # (The condition above matched twice, so its groups are lost: matched again here.)
      if(_line MATCHES "^- (.+)$")
        _end_item()
        set(_item "${CMAKE_MATCH_1}")
      elseif(_line MATCHES "^  (.+)$")
        string(APPEND _item " ${CMAKE_MATCH_1}")
      endif()
      if(_current STREQUAL version)
        string(APPEND _notes "${_line}\n")
        string(REGEX REPLACE "^- " "* " _line "${_line}")
        string(APPEND _debian "  ${_line}\n")
      endif()
    else()
      message(FATAL_ERROR "CHANGELOG.md:${_number}: an item begins with '- ' and goes on "
                          "indented by two blanks")
    endif()
  endforeach()
  _end_section()
  if(NOT _found)
    message(FATAL_ERROR "CHANGELOG.md has no section '## ${version} (YYYY-MM-DD)'")
  endif()
  foreach(_out _notes _debian _releases)
    string(REPLACE "%semicolon%" ";" ${_out} "${${_out}}")
  endforeach()
  string(REGEX REPLACE "\n$" "" _notes "${_notes}")
  string(REGEX REPLACE "\n$" "" _debian "${_debian}")
  string(REGEX REPLACE "\n$" "" _releases "${_releases}")
  set(MORVANE_RELEASE_NOTES "${_notes}" PARENT_SCOPE)
  set(MORVANE_DEBIAN_NOTES "${_debian}" PARENT_SCOPE)
  set(MORVANE_APPSTREAM_RELEASES "${_releases}" PARENT_SCOPE)
endfunction()
