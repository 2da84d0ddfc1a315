/*
 * Checks responseTextForError(), which turns the raw bytes of a response into a short text fit to
 * show, or gives no text when the bytes are not UTF-8. Two tables feed it bytes and compare the
 * result: the first covers blanks, length and broken encoding, the second controls and letters
 * that carry marks. Both also bound the size in bytes, because the cap of 300 counts characters.
 */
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
    // The cap counts code points, not bytes: 400 two-byte characters become 300, or 600 bytes. A
    // blank is kept only when something follows it within the cap: 299 x, two blanks and y give
    // just the 299 x, while 298 x leave room for a space and y. Bytes beyond the cut are still
    // checked, so 400 x and a stray 0xFF give no text.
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
            // No UTF-8 character takes more than four bytes.
            EXPECT_LE(text->size(), 4 * maxResponseTextCharacters) << c.name;
        }
    }
}

// Escapes, bells, NULs and the controls that reorder text on screen would
// act in a label, a notification or a terminal instead of showing.
TEST(ResponseText, ControlsAreReplacedAndLettersWithMarksStayWhole)
{
    const std::string fffd = "\uFFFD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Marks count toward the 300, but the cut falls only between whole clusters. A letter with two
    // marks counts three: 1 + 99 * 3 = 298 fits, and a hundredth would make 301, so it is dropped
    // whole. A single cluster of 401 therefore leaves an empty text. Replaced controls are not
    // blanks and do not collapse: a bell and a NUL give two replacement characters.
    const Case cases[] = {
        {"terminal colours, overrides, bell and NUL",
         std::string{"\u001B[31mRED\u001B[0m \u202Egnp.exe\u202C \u0007"} + '\0' + " tail",
         fffd + "[31mRED" + fffd + "[0m " + fffd + "gnp.exe" + fffd + " " + fffd + fffd + " tail"},
        {"C0 beyond the blanks, DEL and C1", "a\u001Cb\u001Fc\u007Fd\u0080e\u009Bf",
         "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e" + fffd + "f"},
        {"line breaks and next-line stay blanks", "a\r\n\u0085\u000B\u000Cb", "a b"},
        {"embeddings and overrides", "\u202Aa\u202Bb\u202Cc\u202Dd\u202E",
         fffd + "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", fffd + "a" + fffd + "b" + fffd + "c" + fffd},
        {"marks", "\u200Ea\u200Fb\u061Cc", fffd + "a" + fffd + "b" + fffd + "c"},
        {"accents, right-to-left letters and joined emoji kept",
         "caf\u00E9 cafe\u0301 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F469\u200D\U0001F4BB",
         "caf\u00E9 cafe\u0301 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F469\u200D\U0001F4BB"},
        {"a letter and its mark at the cut", std::string(299, 'x') + "e\u0301 more", std::string(299, 'x')},
        {"a letter and its mark just inside the cut", std::string(298, 'x') + "e\u0301 more",
         std::string(298, 'x') + "e\u0301"},
        {"stacked marks across the cut", "a" + repeated("e\u0301\u0302", 200), "a" + repeated("e\u0301\u0302", 99)},
        {"a flag across the cut", std::string(299, 'x') + "\U0001F1EC\U0001F1E7", std::string(299, 'x')},
        {"a space before a cluster cut away", std::string(298, 'x') + " e\u0301", std::string(298, 'x')},
        {"one cluster longer than the cap", "e" + repeated("\u0301", 400), ""},
        {"replacements count toward the cap", repeated("\u0007", 400), repeated(fffd, 300)},
    };
    for (const Case& c : cases) {
        const auto text = responseTextForError(c.bytes);
        // An optional without a value never equals a string, so a text lost altogether fails here
        // too.
        EXPECT_EQ(text, c.text) << c.name;
        if (text) {
            EXPECT_LE(text->size(), 4 * maxResponseTextCharacters) << c.name;
        }
    }
}

}  // namespace
}  // namespace tallyglass
