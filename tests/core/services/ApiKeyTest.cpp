/*
 * Runs a table of raw keys through usableAPIKey(), which either returns the key without blanks at
 * its ends or refuses it with nullopt. Trimming comes first, so a line break at an end is removed
 * while one inside the key gets it refused.
 */
#include "core/services/ApiKey.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

TEST(ApiKey, TrimmedAtTheEndsAndRefusedWhenEmptyOrHoldingAControlCharacter)
{
    struct Case {
        std::string key;
        std::optional<std::string> usable;
    };
    // The explicit length keeps the bytes after the NUL. Literals are split after \x1b and \x7f
    // because a, b and c are hex digits and would join the escape.
    const Case cases[] = {
        {"sk-or-v1-abc", "sk-or-v1-abc"},
        {" \t\r\nsk-or-v1-abc\n\v\f ", "sk-or-v1-abc"},
        {"\u00A0\u3000sk abc\u2028\u0085", "sk abc"},  // inner space kept, Unicode blanks trimmed
        {"", std::nullopt},
        {" \n\t\u00A0", std::nullopt},
        {"sk\r\nX-Injected: yes", std::nullopt},
        {"sk\nabc", std::nullopt},
        {"sk\tabc", std::nullopt},
        {std::string{"sk\0abc", 6}, std::nullopt},
        {"sk\x1b"
         "abc",
         std::nullopt},
        {"sk\x7f"
         "abc",
         std::nullopt},
        {"sk-\xC3\xA9", "sk-\xC3\xA9"},  // not a control character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usableAPIKey(c.key), c.usable) << c.key;
    }
}

}  // namespace
}  // namespace tallyglass
