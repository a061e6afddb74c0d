// The program's version. The executable carries it once, inside a marker text that can be found
// in the file from outside ("rivanto-versao=X;"); the program reads its version from that same
// text at run time, so what the file says and what the program reports never differ.
#pragma once

namespace rivanto {

// "rivanto-versao=0.9.7;"
const char* versionMarker();
// "0.9.7"
const char* appVersion();

} // namespace rivanto
