// The local API of the PC pages: boosts and the restore point, and the memory trim.
#pragma once

#include <string>

#include "base/http_server.h"

namespace rivanto {

class App;

void rotasPC(App& app, HttpRouter& router, const std::string& token);

} // namespace rivanto
