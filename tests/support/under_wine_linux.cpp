/*
 * Wine runs Windows programs only, so a Linux build answers false.
 */
#include "support/under_wine.h"

namespace rivanto::testing {

bool underWine() {
  return false;
}

} // namespace rivanto::testing
