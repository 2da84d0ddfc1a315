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

}  // namespace
}  // namespace tallyglass
