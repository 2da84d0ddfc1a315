#pragma once

#include <string_view>

#include "core/model/Dates.hpp"

namespace tallyglass::test {

// "2026-12-15T23:30:00Z" (fractional seconds allowed) as an instant; aborts the
// test binary on a malformed literal, which is a bug in the test itself.
Instant at(std::string_view isoText);

}  // namespace tallyglass::test
