#include "core/model/TextNormalization.hpp"

#include <gtest/gtest.h>

namespace tallyglass {
namespace {

TEST(TextNormalization, TrimsUnicodeWhiteSpaceAtBothEndsOnly)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  OpenAI\n", "OpenAI"},
        {"Open AI", "Open AI"},
        {"\u00A0\u2003Groq\u3000\u2028", "Groq"},  // no-break, em and ideographic spaces, line separator
        {"\u200BGroq", "\u200BGroq"},              // a zero-width space is not white space
        {"\xFF abc \xFE", "\xFF abc \xFE"},        // invalid bytes stop the trimming
        {" \xFF ", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

TEST(TextNormalization, LowerCasesWithoutTheUsersLocale)
{
    EXPECT_EQ(lowercased("OpenAI/GPT-4o"), "openai/gpt-4o");
    EXPECT_EQ(lowercased("MISTRAL/ÉCLAIR"), "mistral/éclair");
    EXPECT_EQ(lowercased("I"), "i");  // not the Turkish dotless i, whatever the locale
    EXPECT_EQ(lowercased(""), "");
}

TEST(TextNormalization, TextWithinABoundIsCutBetweenCharactersAndHasNoControls)
{
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string kept;
    };
    const Case cases[] = {
        {"prod key", 8, "prod key"},
        {"prod key", 4, "prod"},
        {"caf\u00E9s", 4, "caf"},  // the two bytes of é do not fit after caf
        {"caf\u00E9s", 5, "caf\u00E9"},
        {"a\tb\nc\x7F", 20, "a\uFFFDb\uFFFDc\uFFFD"},
        {std::string{"a\0b", 3}, 20, "a\uFFFDb"},
        {"\xFF\xFEok", 20, "\uFFFD\uFFFDok"},
        {"\x01", 2, ""},  // the replacement takes three bytes
        {"\"quoted\" \\ \u2028", 20, "\"quoted\" \\ \u2028"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textWithin(c.text, c.maxBytes), c.kept) << c.text;
        EXPECT_EQ(isTextWithin(c.text, c.maxBytes), c.text == c.kept) << c.text;
    }
}

}  // namespace
}  // namespace tallyglass
