# Warnings are errors for the project's own code only; third-party headers come in as SYSTEM.
# The development and fuzz presets (and so CI) make them errors; any other build only shows them,
# so a newer or older compiler's false alarm cannot stop someone building the program.
option(TESSOVAR_WERROR "Treat the project's warnings as errors" OFF)
add_library(tessovar_warnings INTERFACE)
target_compile_options(tessovar_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${TESSOVAR_WERROR}>:-Werror>
  # GCC 12 warns about members left out of designated initializers, which is their point.
  -Wno-missing-field-initializers)
target_compile_features(tessovar_warnings INTERFACE cxx_std_23)
