# Build settings: every outside host the program talks to is a cache variable, collected in one
# generated header, so tests and test builds can point them at loopback.
set(RIVANTO_RELAY_A "192.0.2.10" CACHE STRING "IPv4 address of relay A (sp)")
set(RIVANTO_RELAY_B "192.0.2.20" CACHE STRING "IPv4 address of relay B (sp2-br and sp2)")
set(RIVANTO_RELAY_C "192.0.2.30" CACHE STRING "IPv4 address of relay C (wdc)")
set(RIVANTO_IMAGE_HOST "https://cdn.cloudflare.steamstatic.com" CACHE STRING
    "Origin of the public image store the interface loads Steam covers from")

set(RIVANTO_STEAM_API "https://api.steampowered.com" CACHE STRING
    "Base URL of the Steam Web API (Valve's relay list)")
set(RIVANTO_GEO_URL "http://ip-api.com" CACHE STRING
    "Base URL of the IP geolocation service (asked once per run for the user's city)")
set(RIVANTO_REGISTRY_URL "https://registro.rivanto.com.br:24821" CACHE STRING
    "Base URL of the Rivanto registry (port 24821)")
set(RIVANTO_REGISTRY_SHA256 "" CACHE STRING
    "SHA-256 of the registry's TLS certificate (DER, 64 hex digits); empty switches the registry off")
# Development and test builds point the registry at a service on this PC's loopback, pinned to a
# certificate made here once (see registry_test_identity.cmake).
set(RIVANTO_REGISTRY_TEST_IDENTITY "" CACHE PATH
    "Folder holding a locally made registry certificate (tls.crt, tls.key) whose digest this build pins")
include(${CMAKE_CURRENT_LIST_DIR}/registry_test_identity.cmake)

# WireGuard for Windows, installed by the program when missing: the official download site (the
# package's path is added to it) and the SHA-256 of the installer package, 64 lower-case hex
# digits. Every package is checked against that digest, the embedded one included; with it empty
# no package matches and nothing is ever installed, so release builds must set it.
set(RIVANTO_WG_DOWNLOAD_URL "https://download.wireguard.com" CACHE STRING
    "Base URL of WireGuard's official download site")
set(RIVANTO_WG_SHA256 "" CACHE STRING
    "SHA-256 of the WireGuard for Windows installer package (64 lower-case hex digits)")

# The four public DNS resolvers of the DNS benchmark, each "first,second" (IPv4; the first is the
# one measured). The names the user sees stay the providers'; test builds change only addresses.
set(RIVANTO_DNS_CLOUDFLARE "1.1.1.1,1.0.0.1" CACHE STRING "Cloudflare's DNS resolvers")
set(RIVANTO_DNS_GOOGLE "8.8.8.8,8.8.4.4" CACHE STRING "Google's DNS resolvers")
set(RIVANTO_DNS_QUAD9 "9.9.9.9,149.112.112.112" CACHE STRING "Quad9's DNS resolvers")
set(RIVANTO_DNS_OPENDNS "208.67.222.222,208.67.220.220" CACHE STRING "OpenDNS's DNS resolvers")

# The build users download talks to the real service and installs the real WireGuard package:
# without the two digests it would trust no registry and install nothing, so it is refused.
option(RIVANTO_RELEASE "The product users download: no tests, the two digests required" OFF)
if(RIVANTO_RELEASE)
  foreach(digest RIVANTO_REGISTRY_SHA256 RIVANTO_WG_SHA256)
    string(LENGTH "${${digest}}" length)
    if(NOT "${${digest}}" MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 64)
      message(FATAL_ERROR "a release build needs ${digest} (64 lower-case hex digits): "
                          "cmake --preset release -D${digest}=…")
    endif()
  endforeach()
endif()

set(RIVANTO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${RIVANTO_GENERATED_DIR}/build_settings.h @ONLY)
