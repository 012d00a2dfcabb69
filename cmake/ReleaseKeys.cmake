# The release keys text compiled into the launcher and the tool.
#
# TESSOVAR_RELEASE_KEYS names the keys file; by default the project's own, shipped one.
# TESSOVAR_TEST_KEYS makes a key pair for this build folder alone (tests and the demo sign
# with its secret half), unless TESSOVAR_RELEASE_KEYS is given explicitly.
option(TESSOVAR_TEST_KEYS "Trust a key pair generated for this build folder" OFF)
set(TESSOVAR_RELEASE_KEYS "" CACHE FILEPATH "Release keys text to compile in")

set(TESSOVAR_TEST_SECRET "")
if(TESSOVAR_RELEASE_KEYS STREQUAL "" AND TESSOVAR_TEST_KEYS)
  set(key_dir "${CMAKE_BINARY_DIR}/test-keys")
  set(TESSOVAR_TEST_SECRET "${key_dir}/release.secret")
  if(NOT EXISTS "${key_dir}/release_keys.txt")
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    file(MAKE_DIRECTORY "${key_dir}")
    execute_process(
      COMMAND "${OPENSSL_PROGRAM}" genpkey -algorithm ed25519 -out "${key_dir}/key.pem"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND "${OPENSSL_PROGRAM}" pkey -in "${key_dir}/key.pem" -outform DER -out "${key_dir}/secret.der"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND "${OPENSSL_PROGRAM}" pkey -in "${key_dir}/key.pem" -pubout -outform DER -out "${key_dir}/public.der"
      COMMAND_ERROR_IS_FATAL ANY)
    # Both DER forms end with the raw 32 bytes: the seed and the public key.
    file(READ "${key_dir}/secret.der" secret_hex HEX)
    file(READ "${key_dir}/public.der" public_hex HEX)
    string(LENGTH "${secret_hex}" secret_length)
    string(LENGTH "${public_hex}" public_length)
    math(EXPR secret_start "${secret_length} - 64")
    math(EXPR public_start "${public_length} - 64")
    string(SUBSTRING "${secret_hex}" ${secret_start} 64 seed)
    string(SUBSTRING "${public_hex}" ${public_start} 64 public_key)
    file(WRITE "${key_dir}/release.secret" "${seed}\n")
    file(CHMOD "${key_dir}/release.secret" PERMISSIONS OWNER_READ OWNER_WRITE)
    file(REMOVE "${key_dir}/key.pem" "${key_dir}/secret.der" "${key_dir}/public.der")
    file(WRITE "${key_dir}/release_keys.txt"
      "# Key of this build folder only: tests and the demo sign with release.secret beside it.\n"
      "${public_key}\n")
  endif()
  set(keys_file "${key_dir}/release_keys.txt")
elseif(NOT TESSOVAR_RELEASE_KEYS STREQUAL "")
  set(keys_file "${TESSOVAR_RELEASE_KEYS}")
else()
  set(keys_file "${PROJECT_SOURCE_DIR}/update/release_keys.txt")
endif()

set(TESSOVAR_KEYS_SOURCE "${CMAKE_BINARY_DIR}/generated/builtin_keys.cpp")
tessovar_embed(INPUT "${keys_file}" OUTPUT "${TESSOVAR_KEYS_SOURCE}"
  NAMESPACE tessovar::update FUNCTION builtin_release_keys)
message(STATUS "Release keys: ${keys_file}")
