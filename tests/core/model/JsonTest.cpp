#include "core/model/Json.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/DisplayModels.hpp"
#include "core/model/UsageSnapshot.hpp"

namespace tallyglass {
namespace {

TEST(Json, RequiredKeyRejectsMissingNullAndWrongTypeNamingTheKey)
{
    for (const char* text : {R"({})", R"({"n": null})", R"({"n": "1"})"}) {
        const Json object = json::parse(text);
        try {
            (void)json::required<double>(object, "n");
            FAIL() << text;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.path(), "n") << text;
        }
    }
    EXPECT_EQ(json::required<double>(json::parse(R"({"n": 2})"), "n"), 2.0);
}

TEST(Json, OptionalKeyReadsMissingAndNullAsAbsentButRejectsWrongType)
{
    EXPECT_FALSE(json::optional<std::string>(json::parse(R"({})"), "s"));
    EXPECT_FALSE(json::optional<std::string>(json::parse(R"({"s": null})"), "s"));
    EXPECT_EQ(json::optional<std::string>(json::parse(R"({"s": "x"})"), "s"), "x");
    EXPECT_THROW((void)json::optional<std::string>(json::parse(R"({"s": 1})"), "s"), DecodingError);
}

TEST(Json, IntegersMustBeIntegralAndInRange)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    };
    const Case cases[] = {
        {R"({"i": 3})", true, 3},
        {R"({"i": 3.0})", true, 3},
        {R"({"i": -9223372036854775808})", true, std::numeric_limits<std::int64_t>::min()},
        {R"({"i": 3.5})", false, 0},
        {R"({"i": 9223372036854775808})", false, 0},
        {R"({"i": 1e300})", false, 0},
        {R"({"i": true})", false, 0},
    };
    for (const auto& c : cases) {
        const Json object = json::parse(c.text);
        if (c.ok) {
            EXPECT_EQ(json::required<std::int64_t>(object, "i"), c.value) << c.text;
        } else {
            EXPECT_THROW((void)json::required<std::int64_t>(object, "i"), DecodingError) << c.text;
        }
    }
}

TEST(Json, ListsAreAllOrNothingAndNameTheElement)
{
    try {
        (void)json::required<std::vector<std::int64_t>>(json::parse(R"({"l": [1, 2, "x"]})"), "l");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.path(), "l[2]");
    }
}

TEST(Json, AbsentOptionalsAreOmittedAndNonFiniteNumbersRefused)
{
    Json object = Json::object();
    json::put(object, "a", std::optional<double>{});
    json::put(object, "b", std::optional<double>{1.5});
    EXPECT_EQ(object.dump(), R"({"b":1.5})");
    EXPECT_THROW(json::put(object, "c", std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(json::put(object, "c", std::nan("")), std::invalid_argument);
}

TEST(Json, SyntaxErrorIsADecodingError)
{
    EXPECT_THROW((void)json::parse("{"), DecodingError);
}

TEST(Json, SyntaxErrorTextIsValidUTF8WhateverTheBody)
{
    // The text ends up in stored error fields; a raw byte of the body in it
    // would make the whole record unwritable.
    for (const char* body : {"\xFF", "{\"a\":\xE9}", "\"abc\xC3\""}) {
        try {
            (void)json::parse(body);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError& error) {
            Json stored;
            stored["error"] = error.errorDescription();
            EXPECT_NO_THROW((void)stored.dump()) << error.errorDescription();
            EXPECT_EQ(error.errorDescription().find("\xFF"), std::string::npos) << error.errorDescription();
            EXPECT_TRUE(error.errorDescription().starts_with("The data isn't valid JSON (line 1, column "))
                << error.errorDescription();
        }
    }
}

template <class Decode> std::string decodingText(Decode decode)
{
    try {
        decode();
    } catch (const DecodingError& error) {
        return error.errorDescription();
    }
    return "decoded";
}

// What the user reads when a body cannot be taken: where the JSON breaks, or
// which value is wrong and how, never the parser's own words or the body.
TEST(Json, DecodingTextsSayWhatIsWrongInPlainWords)
{
    const auto parsing = [](std::string text) { return [text] { (void)json::parse(text); }; };
    const auto number = [](const char* text) { return [text] { (void)json::required<double>(json::parse(text), "n"); }; };
    struct Case {
        const char* name;
        std::function<void()> decode;
        const char* text;
    };
    const Case cases[] = {
        {"a comma too many", parsing(R"({"data":{"label":"CI key","usage":1.5,"limit":null,,}})"),
         "The data isn't valid JSON (line 1, column 52)."},
        {"on a later line", parsing("{\n  \"a\": 1,\n  \"b\": }"), "The data isn't valid JSON (line 3, column 8)."},
        {"ends too soon", parsing(R"({"a":)"), "The data isn't valid JSON (line 1, column 6)."},
        {"empty", parsing(""), "The data isn't valid JSON (line 1, column 1)."},
        {"a line feed inside a text", parsing("[\"ab\ncd\"]"), "The data isn't valid JSON (line 1, column 5)."},
        {"columns count characters", parsing("{\"\u00E9\u20AC\":x}"), "The data isn't valid JSON (line 1, column 7)."},
        {"a huge token", parsing("[\"" + std::string(std::size_t{1} << 20, 'x') + "\x01\"]"),
         "The data isn't valid JSON (line 1, column 1048579)."},
        {"a number too large", parsing(R"({"n":1e400})"), "The data holds a number too large to read."},
        {"missing", number(R"({})"), "The value of \"n\" is missing."},
        {"null", number(R"({"n":null})"), "The value of \"n\" is missing."},
        {"wrong type", number(R"({"n":"1"})"), "The value of \"n\" isn't a number."},
        {"in a list",
         [] { (void)json::required<std::vector<std::int64_t>>(json::parse(R"({"l":[1,2,2.5]})"), "l"); },
         "The value of \"l[2]\" isn't a whole number."},
        {"not an object", [] { (void)json::decode<UsageSnapshot>(Json::array()); }, "The data isn't an object."},
        {"unknown value", [] { (void)json::decode<MenuBarDisplayMode>(Json("today")); },
         "The data isn't one this version knows."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodingText(c.decode), c.text) << c.name;
    }
}

}  // namespace
}  // namespace tallyglass
