#include "core/model/Json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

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
            EXPECT_NE(error.errorDescription().find("\uFFFD"), std::string::npos) << error.errorDescription();
        }
    }
}

}  // namespace
}  // namespace tallyglass
