#include "core/services/ResponseText.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(ResponseText, BlanksCollapseAndTheTextIsCutBetweenCharacters)
{
    const std::string e = "\u00E9";  // two bytes
    const std::string euro = "\u20AC";  // three bytes
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"only blanks", " \r\n\t\u00A0\u2028 ", ""},
        {"short", "oops", "oops"},
        {"blank runs and ends", "\n  Service\t\tunavailable \r\n  try\u00A0\u00A0later \n", "Service unavailable try later"},
        {"exactly the most", std::string(300, 'x'), std::string(300, 'x')},
        {"one too many", std::string(301, 'x'), std::string(300, 'x')},
        {"cut between two-byte characters", repeated(e, 400), repeated(e, 300)},
        {"cut between three-byte characters", "a" + repeated(euro, 400), "a" + repeated(euro, 299)},
        {"no space left at the cut", std::string(299, 'x') + "  y", std::string(299, 'x')},
        {"a space just before the cut", std::string(298, 'x') + "  yz", std::string(298, 'x') + " y"},
        {"a huge body", repeated("<p>Bad gateway</p>\n\n", 500'000), repeated("<p>Bad gateway</p> ", 16).substr(0, 300)},
        {"not UTF-8", "bad \xC3(", std::nullopt},
        {"not UTF-8 past the cut", std::string(400, 'x') + "\xFF", std::nullopt},
        {"an encoded surrogate", "a\xED\xA0\x80", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto text = responseTextForError(c.bytes);
        EXPECT_EQ(text, c.text) << c.name;
        if (text) {
            EXPECT_LE(text->size(), 4 * maxResponseTextCharacters) << c.name;
        }
    }
}

}  // namespace
}  // namespace tallyglass
