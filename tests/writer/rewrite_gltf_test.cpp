// The glTF rewrites on hand-made files: the generator, node matrices and unused buffers in the JSON, and the
// chunks of .glb files.
#include "writer/rewrite_gltf.h"

#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

const std::string kGenerator = "\"File produced by Vandorix ZORBEL Meridane v24.6.0\"";

TEST(GltfRewrite, GeneratorOfTheTopLevelAssetOnly) {
    struct TCase {
        const char* input;
        const char* expected; // null: refused, unchanged
    };
    const TCase cases[] = {
        {"{\n    \"asset\": {\n        \"version\": \"2.0\",\n        \"generator\": \"lib v1\"\n    },\n    "
         "\"x\": 1\n}",
         "{\n    \"asset\": {\n        \"version\": \"2.0\",\n        \"generator\": @\n    },\n    \"x\": "
         "1\n}"},
        // Another "asset" or "generator" deeper down, escapes and brackets inside strings, numbers, arrays.
        {R"({"extras":{"asset":{"generator":"no"}},"n":[1,{"a":"]}"}],"asset":{"copyright":"a \"}\" b",)"
         R"("generator":"old \\ \"q\"","version":"2.0"},"generator":"top"})",
         R"({"extras":{"asset":{"generator":"no"}},"n":[1,{"a":"]}"}],"asset":{"copyright":"a \"}\" b",)"
         R"("generator":@,"version":"2.0"},"generator":"top"})"},
        {R"({"asset":{"version":"2.0"}})", nullptr},
        {R"({"asset":{"generator":7}})", nullptr},
        {R"({"asset":"2.0","generator":"x"})", nullptr},
        {R"([{"asset":{"generator":"x"}}])", nullptr},
        {R"({"asset":{"generator":"unterminated)", nullptr},
        {"", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string json = c.input;
        if (c.expected == nullptr) {
            EXPECT_FALSE(RewriteGltfGenerator(json));
            EXPECT_EQ(json, c.input);
            continue;
        }
        std::string expected = c.expected;
        expected.replace(expected.find('@'), 1, kGenerator);
        ASSERT_TRUE(RewriteGltfGenerator(json));
        EXPECT_EQ(json, expected);
    }
}

// A .glb whose BIN chunk declares bin_declared bytes and holds bin_held of them.
std::string MakeGlb(const std::string& json, std::uint32_t bin_declared, const std::string& bin_held) {
    std::string bytes = "glTF";
    AppendLittle(bytes, 2, 4);
    AppendLittle(bytes, 0, 4); // the library's total; recomputed anyway
    AppendLittle(bytes, json.size(), 4);
    bytes += "JSON";
    bytes += json;
    AppendLittle(bytes, bin_declared, 4);
    bytes += std::string("BIN\0", 4);
    return bytes + bin_held;
}

TEST(GltfRewrite, GlbChunksPaddedAndCounted) {
    std::string bytes = MakeGlb(R"({"asset":{"generator":"x","version":"2.0"}}  )", 9, "ABCDEF");
    ASSERT_TRUE(RewriteGlb(bytes));
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(ReadLittle32(bytes, 8), bytes.size());
    const std::uint32_t json_length = ReadLittle32(bytes, 12);
    EXPECT_EQ(json_length % 4, 0u);
    const std::string json = bytes.substr(20, json_length);
    const std::string expected_json = R"({"asset":{"generator":)" + kGenerator + R"(,"version":"2.0"}})";
    EXPECT_EQ(json.substr(0, expected_json.size()), expected_json);
    EXPECT_EQ(json.find_first_not_of(' ', expected_json.size()), std::string::npos);
    const std::size_t bin = 20 + json_length;
    ASSERT_EQ(bytes.size(), bin + 8 + 12);
    EXPECT_EQ(ReadLittle32(bytes, bin), 12u);
    EXPECT_EQ(bytes.substr(bin + 4, 4), std::string("BIN\0", 4));
    EXPECT_EQ(bytes.substr(bin + 8), std::string("ABCDEF") + std::string(6, '\0'));
    // Once laid out, the file is laid out the same way again.
    std::string again = bytes;
    ASSERT_TRUE(RewriteGlb(again));
    EXPECT_EQ(again, bytes);
}

TEST(GltfRewrite, GlbRefusedWithoutChange) {
    const std::string good = MakeGlb(R"({"asset":{"generator":"x"}})", 4, "ABCD");
    std::string wrong_magic = good;
    wrong_magic[0] = 'x';
    std::string version_one = good;
    version_one[4] = 1;
    std::string json_too_long = good;
    json_too_long[12] = '\x7F';
    // A BIN chunk missing more than its padding: no file the library wrote (and no reason to make 2 GB).
    const std::string cases[] = {wrong_magic,
                                 version_one,
                                 json_too_long,
                                 MakeGlb(R"({"asset":{}})", 4, "ABCD"),
                                 good + "xyz",
                                 MakeGlb(R"({"asset":{"generator":"x"}})", 8, "ABCD"),
                                 MakeGlb(R"({"asset":{"generator":"x"}})", 0x80000000u, "ABCD")};
    for (const std::string& c : cases) {
        std::string bytes = c;
        EXPECT_FALSE(RewriteGlb(bytes));
        EXPECT_EQ(bytes, c);
    }
    // Every cut of a good file either completes its BIN chunk or is refused untouched.
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::string bytes = good.substr(0, length);
        if (!RewriteGlb(bytes)) {
            EXPECT_EQ(bytes, good.substr(0, length));
        } else {
            EXPECT_EQ(ReadLittle32(bytes, 8), bytes.size());
        }
    }
}

TEST(GltfRewrite, NodeMatricesGoWhereTheLibraryLeftThemOut) {
    std::array<float, 16> turned = {1, 0.00872654f, 0, 0, -0.00872654f, 1, 0, 0, 0, 0, 1, 0, 0.004f, 0, 0, 1};
    const std::string matrix = "\"matrix\":[1,0.00872654,0,0,-0.00872654,1,0,0,0,0,1,0,0.004,0,0,1]";
    // Node 1 already has a matrix of the library's, node 2 is empty, node 0 holds a brace in its name.
    std::string json = R"({"asset":{},"nodes":[{"name":"a{"},{"matrix":[2],"name":"b"},{}],"scene":0})";
    ASSERT_TRUE(WriteGltfNodeMatrices(json, {{0, turned}, {1, turned}, {2, turned}}));
    EXPECT_EQ(json, R"({"asset":{},"nodes":[{)" + matrix + R"(,"name":"a{"},{"matrix":[2],"name":"b"},{)" +
                        matrix + R"(}],"scene":0})");

    // A node past the array, or no array of objects: unchanged.
    for (const std::string& c : {std::string(R"({"nodes":[{}]})"), std::string(R"({"nodes":[1,{}]})"),
                                 std::string(R"({"asset":{}})")}) {
        std::string bytes = c;
        EXPECT_FALSE(WriteGltfNodeMatrices(bytes, {{1, turned}}));
        EXPECT_EQ(bytes, c);
    }
    // And the same through a .glb's JSON chunk.
    std::string glb = MakeGlb(R"({"asset":{"generator":"x"},"nodes":[{}]})", 4, "ABCD");
    ASSERT_TRUE(RewriteGlb(glb, {{0, turned}}));
    EXPECT_NE(glb.find("{" + matrix + "}"), std::string::npos);
}

TEST(GltfRewrite, BuffersDroppedOnlyWhenNothingPointsIntoThem) {
    struct TCase {
        const char* input;
        const char* expected; // null: kept, unchanged
    };
    const TCase cases[] = {
        {"{\n    \"asset\": {},\n    \"buffers\": [\n        {\"byteLength\": 0, \"uri\": \"m.bin\"}\n    "
         "],\n    "
         "\"nodes\": []\n}",
         "{\n    \"asset\": {},\n    \"nodes\": []\n}"},
        {R"({"asset":{},"nodes":[],"buffers":[{"byteLength":0}]})", R"({"asset":{},"nodes":[]})"},
        {R"({"buffers":[{"byteLength":0}]})", "{}"},
        {R"({"buffers":[],"asset":{},"buffers":[]})", R"({"asset":{}})"},
        // A "bufferViews" deeper down is no view of the file.
        {R"({"extras":{"bufferViews":[]},"buffers":[]})", R"({"extras":{"bufferViews":[]}})"},
        {R"({"buffers":[{"byteLength":4}],"bufferViews":[{"buffer":0,"byteLength":4}]})", nullptr},
        {R"({"asset":{},"nodes":[]})", nullptr},
        {R"({"buffers":[{"byteLength":0}])", nullptr},
        {R"([{"buffers":[]}])", nullptr},
        {"", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string json = c.input;
        EXPECT_EQ(DropUnusedGltfBuffers(json), c.expected != nullptr);
        EXPECT_EQ(json, c.expected != nullptr ? c.expected : c.input);
    }
}

TEST(GltfRewrite, GlbLosesTheBinChunkOfAnUnusedBuffer) {
    std::string bytes = MakeGlb(R"({"asset":{"generator":"x"},"buffers":[{"byteLength":0}]})", 0, "");
    ASSERT_TRUE(RewriteGlb(bytes));
    const std::uint32_t json_length = ReadLittle32(bytes, 12);
    ASSERT_EQ(bytes.size(), 20u + json_length);
    EXPECT_EQ(ReadLittle32(bytes, 8), bytes.size());
    const std::string expected_json = R"({"asset":{"generator":)" + kGenerator + "}}";
    EXPECT_EQ(bytes.substr(20, expected_json.size()), expected_json);
}

} // namespace
