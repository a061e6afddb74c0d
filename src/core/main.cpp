#include "base/datadir.h"
#include "base/log.h"

int main() {
  rivanto::openLog(rivanto::dataFile("zuvel.log"));
  rivanto::logf("Rivanto iniciando");
  return 0;
}
