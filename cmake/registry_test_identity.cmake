# When RIVANTO_REGISTRY_TEST_IDENTITY names a folder, a self-signed certificate and its key are
# made there once with the openssl command, and this build pins that certificate: the tests and
# the lab start rivanto-registro with these two files. The Linux and Windows builds share the
# folder, so both pin the same certificate.
set(RIVANTO_REGISTRY_PIN "${RIVANTO_REGISTRY_SHA256}")
if(RIVANTO_REGISTRY_TEST_IDENTITY)
  set(dir "${RIVANTO_REGISTRY_TEST_IDENTITY}")
  if(NOT EXISTS "${dir}/tls.crt" OR NOT EXISTS "${dir}/tls.key")
    find_program(OPENSSL_COMMAND openssl REQUIRED)
    file(MAKE_DIRECTORY "${dir}")
    execute_process(
      COMMAND ${OPENSSL_COMMAND} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
              -days 3650 -subj "/CN=rivanto-registro" -keyout "${dir}/tls.key" -out "${dir}/tls.crt"
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "could not make the registry's test certificate: ${why}")
    endif()
    file(CHMOD "${dir}/tls.key" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  find_program(OPENSSL_COMMAND openssl REQUIRED)
  execute_process(COMMAND ${OPENSSL_COMMAND} x509 -in "${dir}/tls.crt" -outform der
                          -out "${CMAKE_BINARY_DIR}/registro-teste.der" RESULT_VARIABLE converted)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "could not read ${dir}/tls.crt")
  endif()
  file(SHA256 "${CMAKE_BINARY_DIR}/registro-teste.der" RIVANTO_REGISTRY_PIN)
endif()
