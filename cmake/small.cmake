# The Windows program is one static executable that runs all day: built for size, with the code
# nothing reaches left out. Link-time optimisation takes one partition, as the compiler fails on
# this code with more.
if(MINGW)
  # The program has one thread, so its function-local statics need no lock; it asks no object
  # for its type (exceptions still carry theirs), so it keeps no type information of its own.
  add_compile_options($<$<CONFIG:Release,MinSizeRel>:-Os> -ffunction-sections -fdata-sections
                      -fno-threadsafe-statics $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
  add_link_options(-Wl,--gc-sections)
  if(MORVANE_LTO)
    add_compile_options($<$<CONFIG:Release,MinSizeRel>:-flto=auto>
                        $<$<CONFIG:Release,MinSizeRel>:-flto-partition=one>)
    add_link_options($<$<CONFIG:Release,MinSizeRel>:-flto=auto>
                     $<$<CONFIG:Release,MinSizeRel>:-flto-partition=one>)
  endif()
endif()
