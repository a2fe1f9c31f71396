# Warnings for every target of the project; MORVANE_WERROR turns them into errors.
add_library(morvane_warnings INTERFACE)
if(MSVC)
  target_compile_options(morvane_warnings INTERFACE /W4 /utf-8 $<$<BOOL:${MORVANE_WERROR}>:/WX>)
else()
  target_compile_options(morvane_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${MORVANE_WERROR}>:-Werror>)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for the sanitizer preset.
add_library(morvane_sanitizers INTERFACE)
if(MORVANE_SANITIZE)
  target_compile_options(morvane_sanitizers INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(morvane_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
