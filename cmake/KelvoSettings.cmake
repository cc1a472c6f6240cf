# The compile settings of our own code, linked PRIVATE by every library, program and test, so
# that they reach no code of others (Qt, GoogleTest) through our targets.
add_library(kelvo_settings INTERFACE)
target_compile_options(kelvo_settings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual)
if(KELVO_WERROR)
  target_compile_options(kelvo_settings INTERFACE -Werror)
endif()
# GCC 12 reports overlapping copies inside std::string's own concatenation and assignment once
# they are inlined at -O2 (its known false positive), a dozen of them in an optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelvo_settings INTERFACE -Wno-restrict)
endif()
