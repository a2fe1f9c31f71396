# The usual hardening of the project's own code. On Linux: stack protector, fortified C library
# calls (optimised builds only: glibc wants optimisation for them), and a relocation table that
# is read-only once the program has started (full RELRO, every symbol bound at start). A
# distributor's build that passes its own _FORTIFY_SOURCE keeps its level. The sanitizer builds
# check more than these, and the sanitizers' own checks would clash with fortified calls.
# The Windows program asks its linker for address space layout randomisation, with high entropy,
# and for data execution prevention (the MinGW-w64 linker's default; said here so that it stays).
# Control Flow Guard would want -mguard=cf, which MinGW-w64's GCC 12 does not have.
option(MORVANE_HARDEN "Build with the usual hardening flags" ON)

if(MORVANE_HARDEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(MINGW)
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  elseif(NOT MORVANE_SANITIZE)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>)
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
      add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()
