/*
 * Defers to runningUnderWine from the program's Windows security code.
 */
#include "support/under_wine.h"

#include "base/windows_security.h"

namespace rivanto::testing {

bool underWine() {
  return runningUnderWine();
}

} // namespace rivanto::testing
