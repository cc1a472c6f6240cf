# The compile settings of our own code, linked PRIVATE by every library, program and test, so
# that they reach no code of others (Qt, GoogleTest) through our targets.
add_library(kelvo_settings INTERFACE)
target_compile_options(kelvo_settings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
  -Woverloaded-virtual)
if(KELVO_WERROR)
  target_compile_options(kelvo_settings INTERFACE -Werror)
endif()
