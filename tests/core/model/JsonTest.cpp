#include "core/model/Json.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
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

// A list element whose decoding asks the decoding to stop, as a quit that
// comes while a long answer is read does.
struct StopsTheDecoding {
    static inline std::stop_source* stop = nullptr;
    static inline int decoded = 0;
};
void from_json(const Json&, StopsTheDecoding&)
{
    ++StopsTheDecoding::decoded;
    StopsTheDecoding::stop->request_stop();
}

// A parse no longer wanted ends: a stop asked before it reads nothing.
TEST(Json, AStopEndsParsingAndDecoding)
{
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)json::parse("[1, 2, 3]", stopped.get_token()), CancellationError);
    EXPECT_THROW((void)decodeJson<std::vector<std::int64_t>>("[1, 2, 3]", stopped.get_token()), CancellationError);

    // The stop is the parse's own: a parse after it, or one that is never
    // asked to stop, reads to the end.
    EXPECT_EQ(decodeJson<std::vector<std::int64_t>>("[1, 2, 3]").size(), 3U);
    const std::stop_source unasked;
    EXPECT_EQ(decodeJson<std::vector<std::int64_t>>("[1, 2, 3]", unasked.get_token()).size(), 3U);
}

// A list wrapper as the server's answers are: {"data": [...]}.
struct Entry {
    std::int64_t n = 0;
    std::optional<std::vector<std::int64_t>> more;
    friend bool operator==(const Entry&, const Entry&) = default;
};
void from_json(const Json& j, Entry& v)
{
    v.n = json::required<std::int64_t>(j, "n");
    v.more = json::optional<std::vector<std::int64_t>>(j, "more");
}
struct Entries {
    std::vector<Entry> data;
    friend bool operator==(const Entries&, const Entries&) = default;
};
void from_json(const Json& j, Entries& v)
{
    v.data = json::required<std::vector<Entry>>(j, "data");
}

// What a decoding gives: the value, or the text of its failure.
template <typename Decode> std::string outcomeOf(Decode decode)
{
    try {
        const Entries entries = decode();
        std::string text;
        for (const Entry& e : entries.data) {
            text += std::to_string(e.n) + (e.more ? "+" + std::to_string(e.more->size()) : "") + " ";
        }
        return text;
    } catch (const DecodingError& error) {
        return error.errorDescription();
    }
}

// A list read element by element decodes as the whole value does: the same
// records, and the same failure, named the same way, whichever comes first.
TEST(Json, AListReadElementByElementDecodesAsTheWholeValue)
{
    const char* bodies[] = {
        R"({"data": [{"n": 1}, {"n": 2, "more": [3, 4]}], "next": {"data": [{"n": 9}]}})",
        R"({"data": []})",
        R"({"other": [1], "data": [{"n": 1, "data": [5]}]})",
        // The last key of a name counts.
        R"({"data": [{"n": 1}], "data": [{"n": 2}]})",
        R"({"data": [{"n": 1}], "data": []})",
        R"({"data": [{"n": 1}], "data": "none"})",
        R"({"data": "none", "data": [{"n": 2}]})",
        // Failures of the elements, of the list and of the value.
        R"({"data": [{"n": 1}, {"n": "2"}, {"m": 3}]})",
        R"({"data": [{"n": 1}, 7, [8]]})",
        R"({"data": [{"n": 1, "more": [1, 2.5]}]})",
        R"({"data": [{"n": 1}, {"n": "2"}], "data": [{"n": 3}]})",
        R"({"data": [{"n": "x"}], "data": [}})",
        R"({"data": null})",
        R"({"data": {"n": 1}})",
        R"({"items": [{"n": 1}]})",
        R"([{"n": 1}])",
        R"({"data": [{"n": 1}, {"n": 1e400}]})",
        R"({"data": [{"n": 1},)",
        "",
    };
    for (const char* body : bodies) {
        EXPECT_EQ(outcomeOf([body] { return decodeJsonList<Entries>(body); }),
                  outcomeOf([body] { return decodeJson<Entries>(body); }))
            << body;
    }
}

// Read leniently, as the state file is: a number that does not read as its
// field needs is held where required and held or left out where optional, and
// the reading tells that it changed something; outside it, the same values
// fail as they always have.
TEST(Json, ALenientReadingHoldsNumbersThatDoNotRead)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* value;
        std::int64_t required;
        std::optional<std::int64_t> optional;
        int narrow;
    };
    const Case cases[] = {
        {"2.5", 2, 2, 2},
        {"1.5", 1, 1, 1},
        {"-0.5", 0, 0, 0},
        {"-2.5", -2, -2, -2},
        {"9223372036854775808", most, most, std::numeric_limits<int>::max()},
        {"1e19", most, most, std::numeric_limits<int>::max()},
        {"1e300", most, most, std::numeric_limits<int>::max()},
        {"-1e300", least, least, std::numeric_limits<int>::min()},
        {"\"12\"", 0, std::nullopt, 0},
        {"\"NaN\"", 0, std::nullopt, 0},
        {"true", 0, std::nullopt, 0},
        {"[1]", 0, std::nullopt, 0},
        {"{}", 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Json object = json::parse(std::string{R"({"i": )"} + c.value + "}");
        EXPECT_THROW((void)json::required<std::int64_t>(object, "i"), DecodingError);
        EXPECT_THROW((void)json::optional<std::int64_t>(object, "i"), DecodingError);
        const json::LenientReading leniently;
        EXPECT_EQ(json::required<std::int64_t>(object, "i"), c.required);
        EXPECT_EQ(json::optional<std::int64_t>(object, "i"), c.optional);
        EXPECT_EQ(json::required<int>(object, "i"), c.narrow);
        EXPECT_EQ(json::required<std::int64_t>(object, "i", 7), c.optional.value_or(7));
        EXPECT_TRUE(leniently.changedAnything());
    }

    const Json object = json::parse(R"({"i": 3, "d": 1.5, "text": "x", "none": null})");
    const json::LenientReading leniently;
    EXPECT_EQ(json::required<std::int64_t>(object, "i"), 3);
    EXPECT_EQ(json::optional<double>(object, "d"), 1.5);
    EXPECT_EQ(json::optional<double>(object, "none"), std::nullopt);
    EXPECT_FALSE(leniently.changedAnything()) << "what reads is read as it is";
    EXPECT_EQ(json::required<double>(object, "none", 0.79), 0.79);
    EXPECT_EQ(json::required<double>(object, "absent"), 0);
    EXPECT_EQ(json::required<double>(object, "text", 5), 5);
    EXPECT_TRUE(leniently.changedAnything());
}

// Read leniently, an optional value of any kind that does not read is left
// out, and so is an element of a list; a required value other than a number
// still fails its record, a value that is no list where one is needed too,
// and a strict reading inside a lenient one reads strictly.
TEST(Json, ALenientReadingLeavesOutWhatDoesNotRead)
{
    const json::LenientReading leniently;
    EXPECT_EQ(json::optional<std::string>(json::parse(R"({"s": 1})"), "s"), std::nullopt);
    const Entries entries = decodeJson<Entries>(
        R"({"data": [{"n": 1}, 7, {"n": "2", "more": "3"}, {"m": 3}, null, {"n": 4, "more": [5, "6", 7.5]}]})");
    EXPECT_EQ(entries.data,
              (std::vector<Entry>{
                  {1, std::nullopt}, {0, std::nullopt}, {0, std::nullopt}, {4, std::vector<std::int64_t>{5}}}));
    EXPECT_THROW((void)json::required<std::string>(json::parse(R"({"s": 1})"), "s"), DecodingError);
    EXPECT_THROW((void)decodeJson<Entries>(R"({"data": {"n": 1}})"), DecodingError);
    {
        const json::StrictReading strictly;
        EXPECT_THROW((void)decodeJson<Entries>(R"({"data": [{"n": 1}, 7]})"), DecodingError);
        EXPECT_THROW((void)json::optional<double>(json::parse(R"({"d": "x"})"), "d"), DecodingError);
    }
    EXPECT_EQ(json::optional<double>(json::parse(R"({"d": "x"})"), "d"), std::nullopt);
}

struct Stopping {
    std::vector<StopsTheDecoding> data;
};
void from_json(const Json& j, Stopping& v)
{
    v.data = json::required<std::vector<StopsTheDecoding>>(j, "data");
}

// A stop asked while the list is read ends it before the next element.
TEST(Json, AStopEndsAListReadElementByElement)
{
    std::stop_source midway;
    StopsTheDecoding::stop = &midway;
    StopsTheDecoding::decoded = 0;
    EXPECT_THROW((void)decodeJsonList<Stopping>(R"({"data": [{}, {}, {}]})", midway.get_token()), CancellationError);
    EXPECT_EQ(StopsTheDecoding::decoded, 1);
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
