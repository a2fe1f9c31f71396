# The flags a Debian package build passes (dpkg-buildflags, with every hardening feature the
# preset's DEB_BUILD_MAINT_OPTIONS asks for), taken as a distributor's build takes them from
# CPPFLAGS, CXXFLAGS and LDFLAGS in its environment. Used as a toolchain file, so the compiler
# checks see them too.
find_program(_dpkg_buildflags dpkg-buildflags REQUIRED)
foreach(_flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${_dpkg_buildflags} --get ${_flags} OUTPUT_VARIABLE _dpkg_${_flags}
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${_dpkg_CPPFLAGS} ${_dpkg_CXXFLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_dpkg_LDFLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_dpkg_LDFLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_dpkg_LDFLAGS}")
