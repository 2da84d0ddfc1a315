/*
 * Parses ISO date text into an instant, ending the process if that fails.
 */
#include "support/TestTime.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tallyglass::test {

Instant at(std::string_view isoText)
{
    const auto parsed = parseInternetDateTime(isoText, FractionalSeconds::optional);
    if (!parsed) {
        // Copied because a string_view need not end in the null that %s needs.
        std::fprintf(stderr, "bad test date literal: %s\n", std::string{isoText}.c_str());
        std::abort();
    }
    return *parsed;
}

}  // namespace tallyglass::test
