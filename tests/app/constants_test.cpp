/*
 * Pins shared constants to exact values, so that an accidental edit to a number, the extension
 * order or the character table fails here.
 */
#include "app/constants.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

TEST(Constants, ExactValues) {
    // Comparing bits allows no rounding. The two patterns differ by one in the exponent, so the
    // first is exactly twice the second.
    EXPECT_EQ(std::bit_cast<uint32_t>(app::TwoPi), 0x40C90FDBu);
    EXPECT_EQ(std::bit_cast<uint32_t>(app::Pi), 0x40490FDBu);
    EXPECT_EQ(app::EmptyBoundingSphere.centre.x, 0.0f);
    EXPECT_EQ(app::EmptyBoundingSphere.centre.y, 0.0f);
    EXPECT_EQ(app::EmptyBoundingSphere.centre.z, 0.0f);
    EXPECT_EQ(app::EmptyBoundingSphere.radius, 0.0f);
    ASSERT_EQ(app::TextureExtensions.size(), 7u);
    EXPECT_EQ(app::TextureExtensions[0], "dds"); // dds is tried before tga
    EXPECT_EQ(app::TextureExtensions[1], "tga");
    EXPECT_EQ(app::TextureExtensions[6], "dib");
}

TEST(Constants, LegalCharactersAreWindows1252) {
    std::string_view s = app::DefaultLegalChars;
    EXPECT_EQ(s.substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
    // Plain char may be signed, in which case 0xE4 would compare as -28 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(s[26]), 0xE4); // ä
    EXPECT_EQ(static_cast<unsigned char>(s[29]), 0xDF); // ß
    EXPECT_EQ(s.substr(30, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(static_cast<unsigned char>(s[58]), 0xDC); // Ü
    EXPECT_EQ(s.substr(59), "0123456789 _");
}

} // namespace
