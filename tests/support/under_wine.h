// Whether the tests run under Wine, for the few behaviours Wine cannot show as Windows has them.
#pragma once

namespace rivanto::testing {

bool underWine();

} // namespace rivanto::testing
