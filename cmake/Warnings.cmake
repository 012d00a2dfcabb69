# Warnings are errors for the project's own code only; third-party headers come in as SYSTEM.
add_library(tessovar_warnings INTERFACE)
target_compile_options(tessovar_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror
  # GCC 12 warns about members left out of designated initializers, which is their point.
  -Wno-missing-field-initializers)
target_compile_features(tessovar_warnings INTERFACE cxx_std_23)
