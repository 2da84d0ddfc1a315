/*
 * Checks that Uuid parsing, printing, random generation and JSON agree on one canonical text:
 * upper case on output, either case on input.
 */
#include "core/model/Uuid.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/model/Json.hpp"

namespace tallyglass {
namespace {

TEST(Uuid, CanonicalTextReadInEitherCase)
{
    const auto upper = Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
    EXPECT_EQ(upper->bytes()[0], 0xE6);
    // Length, hyphen positions and hex digits are all enforced; undashed and braced spellings are
    // refused rather than normalised.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8_C36C-495A-93FC-0C247A3E6E5F", "{621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
    }
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct)
{
    std::set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.uuidString();
        ASSERT_EQ(text.size(), 36U);
        // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits
        // are 10, leaving 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string{"89AB"}.find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::fromString(text), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64U);
}

TEST(Uuid, JsonIsTheCanonicalText)
{
    // Each byte repeats its own hex digit, so a byte out of order shows in the text. Decoding the
    // lower-case form must give the same value.
    const Uuid id{
        Uuid::Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
    EXPECT_EQ(json::encode(id), Json("00112233-4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_EQ(json::decode<Uuid>(Json("00112233-4455-6677-8899-aabbccddeeff")), id);
    EXPECT_THROW((void)json::decode<Uuid>(Json(5)), DecodingError);
    EXPECT_THROW((void)json::decode<Uuid>(Json("not-a-uuid")), DecodingError);
}

}  // namespace
}  // namespace tallyglass
