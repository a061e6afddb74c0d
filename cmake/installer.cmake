# The installer users download: a stripped copy of Rivanto.exe packed by NSIS into
# Rivanto-Setup.exe. The build's own Rivanto.exe keeps its symbols for the tests and debugging.
# makensis comes from tools/install-deps.sh (Debian `nsis`), which `make windows` runs first.
find_program(MAKENSIS makensis REQUIRED)

# The list of installed programs shows the program's own version, read from the marker the
# executable carries.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/versao.cpp)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/core/versao.cpp RIVANTO_VERSION_LINE
  REGEX "rivanto-versao=[0-9.]+;")
string(REGEX MATCH "rivanto-versao=([0-9.]+)" RIVANTO_VERSION_MARKER "${RIVANTO_VERSION_LINE}")
set(RIVANTO_APP_VERSION "${CMAKE_MATCH_1}")
if(NOT RIVANTO_APP_VERSION)
  message(FATAL_ERROR "the version marker was not found in src/core/versao.cpp")
endif()

set(RIVANTO_RELEASE_EXE ${CMAKE_BINARY_DIR}/release/Rivanto.exe)
set(RIVANTO_SETUP ${CMAKE_BINARY_DIR}/Rivanto-Setup.exe)
add_custom_command(OUTPUT ${RIVANTO_RELEASE_EXE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/release
  COMMAND ${CMAKE_STRIP} -o ${RIVANTO_RELEASE_EXE} $<TARGET_FILE:rivanto>
  DEPENDS rivanto
  COMMENT "Stripping the Rivanto.exe that ships")
add_custom_command(OUTPUT ${RIVANTO_SETUP}
  COMMAND ${MAKENSIS} -V2 -WX -DVERSAO=${RIVANTO_APP_VERSION} -DEXE=${RIVANTO_RELEASE_EXE}
    -DSAIDA=${RIVANTO_SETUP} ${CMAKE_SOURCE_DIR}/installer/rivanto.nsi
  DEPENDS ${RIVANTO_RELEASE_EXE} ${CMAKE_SOURCE_DIR}/installer/rivanto.nsi
  COMMENT "Building Rivanto-Setup.exe")
add_custom_target(instalador ALL DEPENDS ${RIVANTO_SETUP})
