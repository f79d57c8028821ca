// The file references of a written .gltf as URI references: which bytes are encoded, and which strings of
// the JSON are touched.
#include "writer/gltf_uris.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the URI encoding at two levels: EncodeUriReference on a single file name, then
// EncodeGltfUris on a whole JSON text that it edits in place. Expected results are complete
// strings, so a change outside the buffer and image references would show as well. The last test
// asserts that a refused text keeps its bytes.
TEST(GltfUris, EncodesWhatAUriPathCannotHoldRaw) {
    struct TCase {
        const char* name;
        const char* uri;
    };
    // The input is a raw file name, so a '%' in it is data: a%20b.bin gives a%2520b.bin, not an
    // escape left alone. Text outside ASCII is encoded per UTF-8 byte, C3 B6 giving %C3%B6.
    const TCase cases[] = {
        {"model.bin", "model.bin"},
        {"a%20b.bin", "a%2520b.bin"},
        {"h#x?y.bin", "h%23x%3Fy.bin"},
        {"sp ace.bin", "sp%20ace.bin"},
        {"m\xC3\xB6"
         "d.bin",
         "m%C3%B6d.bin"},
        {"l\nb.bin", "l%0Ab.bin"},
        {"q\"b\\s.bin", "q%22b%5Cs.bin"},
        {"<[{|}]>^`.bin", "%3C%5B%7B%7C%7D%5D%3E%5E%60.bin"},
        // Kept: unreserved characters, sub-delimiters, '@' and the separator.
        {"-._~!$&'()*+,;=@/x.png", "-._~!$&'()*+,;=@/x.png"},
        // A ':' before the first '/' would make the reference read as a scheme.
        {"c:x.bin", "c%3Ax.bin"},
        {"tex/c:x.png", "tex/c:x.png"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeUriReference(c.name), c.uri);
    }
}

TEST(GltfUris, EncodesBufferAndImageFileUrisOnly) {
    std::string json =
        R"({"asset":{"generator":"g","uri":"a b"},)"
        R"("buffers":[{"byteLength":4,"uri":"a\"b c\u00e8\/\ud83d\ude00.bin"},{"byteLength":0}],)"
        R"("images":[{"uri":"data:image/png;base64,AAA="},{"name":"x y","uri":"t x/0.png"},)"
        R"({"uri":3}],"extras":{"uri":"e f"}})";
    ASSERT_TRUE(EncodeGltfUris(json));
    EXPECT_EQ(json,
              R"({"asset":{"generator":"g","uri":"a b"},)"
              R"("buffers":[{"byteLength":4,"uri":"a%22b%20c%C3%A8/%F0%9F%98%80.bin"},{"byteLength":0}],)"
              R"("images":[{"uri":"data:image/png;base64,AAA="},{"name":"x y","uri":"t%20x/0.png"},)"
              R"({"uri":3}],"extras":{"uri":"e f"}})");

    std::string plain = R"({ "asset": {"version": "2.0"}, "buffers": [ ], "scenes": [] })";
    const std::string unchanged = plain;
    ASSERT_TRUE(EncodeGltfUris(plain));
    EXPECT_EQ(plain, unchanged);
}

TEST(GltfUris, RefusesWhatIsNotJsonAsWritten) {
    // In the third text a valid "a b" comes before the missing comma, so an edit made before the
    // whole text is parsed would show in the final comparison.
    for (std::string json :
         {std::string(R"({"buffers":[{"uri":"a\qb"}]})"), std::string(R"({"buffers":[{"uri":"\udc00"}]})"),
          std::string(R"({"buffers":[{"uri":"a b"} {"uri":"c"}]})"),
          std::string(R"({"buffers":{"uri":"a b"}})")}) {
        SCOPED_TRACE(json);
        const std::string before = json;
        EXPECT_FALSE(EncodeGltfUris(json));
        EXPECT_EQ(json, before);
    }
}

} // namespace
