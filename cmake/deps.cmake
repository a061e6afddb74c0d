# Third-party libraries, from Debian packages. Header-only Boost and nlohmann-json reach the
# mingw build through a staging folder holding links to just those two trees, so Linux's other
# headers never leak into the Windows build.
add_library(rivanto_deps INTERFACE)
find_package(Threads REQUIRED)

if(WIN32)
  set(staging ${CMAKE_BINARY_DIR}/staging-include)
  file(MAKE_DIRECTORY ${staging})
  foreach(tree boost nlohmann)
    if(NOT EXISTS ${staging}/${tree})
      file(CREATE_LINK /usr/include/${tree} ${staging}/${tree} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(rivanto_deps SYSTEM INTERFACE ${staging})
  target_compile_definitions(rivanto_deps INTERFACE
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    BOOST_ALL_NO_LIB BOOST_ASIO_NO_DEPRECATED)
  # Static everything: the executable needs nothing beyond Windows' own DLLs.
  target_link_options(rivanto_deps INTERFACE -static -static-libgcc -static-libstdc++)
  target_link_libraries(rivanto_deps INTERFACE
    /usr/x86_64-w64-mingw32/lib/libgcrypt.a /usr/x86_64-w64-mingw32/lib/libgpg-error.a
    ws2_32 mswsock iphlpapi advapi32 shell32 ole32 uuid user32 gdi32 bcrypt winhttp crypt32 pdh
    Threads::Threads)
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  find_library(GCRYPT_LIB gcrypt REQUIRED)
  find_library(GPG_ERROR_LIB gpg-error REQUIRED)
  find_package(OpenSSL REQUIRED) # the HTTP client's TLS
  target_link_libraries(rivanto_deps INTERFACE nlohmann_json::nlohmann_json Boost::headers
    OpenSSL::SSL OpenSSL::Crypto ${GCRYPT_LIB} ${GPG_ERROR_LIB} Threads::Threads)
  target_compile_definitions(rivanto_deps INTERFACE BOOST_ASIO_NO_DEPRECATED)
endif()

# GoogleTest: the installed libraries on Linux; built from Debian's source package for mingw.
if(WIN32)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
