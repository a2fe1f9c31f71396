# Reproducible builds: the same sources give the same bytes in any folder, at any time. The
# compilers write paths relative to the source and build folders (file names in assertions and
# debug information), and the Windows linker leaves out its time stamp. The time stamps that
# remain (archive and package entries) come from SOURCE_DATE_EPOCH, which scripts/release.sh sets
# to the time of the commit.
option(MORVANE_REPRODUCIBLE "Keep build paths and time stamps out of the programs" ON)

if(MORVANE_REPRODUCIBLE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The compiler tries the last map first: the build folder may lie inside the source folder.
  # Only the C and C++ compilers take these; the resource compiler would not.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
  if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
