// Little-endian numbers against bytes pinned by hand, so that a writer and a reader sharing one mistake
// still fail.
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(LittleEndian, IntegersRunLowByteFirstAtAnyWidth) {
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x88\xFF"s;
    EXPECT_EQ(ReadLittle(bytes, 0, 1), 0x01u);
    EXPECT_EQ(ReadLittle(bytes, 1, 2), 0x0302u);
    EXPECT_EQ(ReadLittle32(bytes, 0), 0x04030201u);
    EXPECT_EQ(ReadLittle(bytes, 0, 8), 0x8807060504030201u) << "the top byte's high bit is no sign";
    EXPECT_EQ(ReadLittle32(bytes, 5), 0xFF880706u);

    EXPECT_EQ(LittleBytes(0x04030201, 4), "\x01\x02\x03\x04"s);
    EXPECT_EQ(LittleBytes(0x8807060504030201u, 8), bytes.substr(0, 8));
    EXPECT_EQ(LittleBytes(0x1234, 1), "\x34"s) << "only the low bytes";
    std::string out = "ab";
    AppendLittle(out, 0x0102, 2);
    EXPECT_EQ(out, "ab\x02\x01"s);
    PatchLittle(out, 1, 0xAABBCC, 3);
    EXPECT_EQ(out, "a\xCC\xBB\xAA"s);
}

TEST(LittleEndian, FloatsTravelAsTheirIeeeBits) {
    std::string out;
    AppendLittleFloat(out, 1.5f);
    AppendLittleDouble(out, -2.0);
    EXPECT_EQ(out, "\x00\x00\xC0\x3F"s + "\x00\x00\x00\x00\x00\x00\x00\xC0"s);
    EXPECT_EQ(ReadLittleFloat(out, 0), 1.5f);
    EXPECT_EQ(ReadLittleDouble(out, 4), -2.0);
}
