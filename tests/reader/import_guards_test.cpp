// The passes over model files before Assimp: each kind of damage refused with a text naming it, and the
// sound file next to it (at the edge of what fits) let through.
#include "reader/import_guards.h"

#include "base/format_codes.h"
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One row of a table that ExpectVerdicts runs. A file that must pass needs null in damage, not "":
// an empty fragment is found in every text, so such a row would hold whatever the guard answered.
struct TGuardCase {
    const char* why;
    std::string bytes;
    const char* damage; // a fragment of the text; null: the file goes to Assimp
};

// Runs one guard over its table. A guard answers with an empty text for a file it lets through,
// else with a text naming the damage; the checks are EXPECT and not ASSERT, so a failing row does
// not hide the ones after it.
void ExpectVerdicts(const std::function<std::string(std::string_view)>& guard,
                    const std::vector<TGuardCase>& cases) {
    for (const TGuardCase& row : cases) {
        // The rows share the two checks below, so without the trace a failure would not tell which
        // row it came from.
        SCOPED_TRACE(row.why);
        const std::string damage = guard(row.bytes);
        if (row.damage == nullptr)
            EXPECT_EQ(damage, "");
        else
            EXPECT_NE(damage.find(row.damage), std::string::npos) << damage;
    }
}

// A Collada mesh of one source (values floats, read by an accessor) and triangles over it.
struct TDae {
    // The accessor in Text() reads "#a" whatever stands here. Another id leaves this array without
    // a reader and the accessor waiting for an array "a" from extra.
    std::string array_id = "a";
    // Starts inside the start tag, so it carries the attributes, the closing '>' and the values.
    // Twelve digits and eleven spaces make the 23 bytes that the refusals quote.
    std::string array = "count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0";
    // 4 elements of 3 values use up the array's 12 exactly, so one more step in count, stride or
    // offset no longer fits.
    std::string accessor = "count=\"4\" stride=\"3\"";
    // As many params as the stride: the last element starts at value 9 and reads 9 to 11. A fourth
    // param would read value 12, one past the array.
    std::string params = "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
                         "<param name=\"Z\" type=\"float\"/>";
    // 2 triangles of 3 corners, at one index a corner, need the 6 indices below.
    std::string triangles = "count=\"2\"";
    std::string inputs = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
    // 3 is the last of the accessor's 4 elements, so an index of 4 is the first that does not fit.
    std::string indices = "0 1 2 0 2 3";
    // Goes in after the geometry, so whatever it holds comes later in the file than the array and
    // the accessor.
    std::string extra;

    // Joins the fields without escaping or checking them, which lets a row put in broken markup as
    // well as wrong numbers. The ids g, s and v are fixed; the skins below refer to g.
    std::string Text() const {
        return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries><geometry "
               "id=\"g\"><mesh>"
               "<source id=\"s\"><float_array id=\"" +
               array_id + "\" " + array + "</float_array><technique_common><accessor source=\"#a\" " +
               accessor + ">" + params +
               "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
               "source=\"#s\"/></vertices><triangles " +
               triangles + ">" + inputs + "<p>" + indices + "</p></triangles></mesh></geometry>" + extra +
               "</library_geometries></COLLADA>\n";
    }
};

// Starts from the sound mesh on each call, so a row shows just what it changes and rows cannot
// affect one another.
std::string Dae(const std::function<void(TDae&)>& change) {
    TDae dae;
    change(dae);
    return dae.Text();
}

// Holds the count of the weights and nothing else, to test it alone against the 4 vertices of the
// geometry g.
std::string Skin(int weighted_vertices) {
    return "<controller id=\"c\"><skin source=\"#g\"><vertex_weights count=\"" +
           std::to_string(weighted_vertices) + "\"/></skin></controller>";
}

// A skin of the mesh's four vertices over one joint, with two weights; vcount and v as given.
std::string SkinWeights(const std::string& vcount, const std::string& v) {
    // JOINT has offset 0 and WEIGHT offset 1, so v is a list of joint and weight pairs and vcount
    // tells how many pairs each vertex takes. "1 1 1 1" asks for 4 pairs, which is 8 numbers in v;
    // the joints end at index 0 and the weights at index 1.
    return "<controller id=\"c\"><skin source=\"#g\"><source id=\"j\"><Name_array id=\"ja\" count=\"1\">J"
           "</Name_array><technique_common><accessor source=\"#ja\" count=\"1\"><param type=\"name\"/>"
           "</accessor></technique_common></source><source id=\"w\"><float_array id=\"wa\" count=\"2\">1 "
           "0.5</float_array><technique_common><accessor source=\"#wa\" count=\"2\"><param "
           "type=\"float\"/></accessor></technique_common></source><vertex_weights count=\"4\"><input "
           "semantic=\"JOINT\" source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" "
           "offset=\"1\"/><vcount>" +
           vcount + "</vcount><v>" + v + "</v></vertex_weights></skin></controller>";
}

// The mesh's array given again, after the accessor that reads it, as another source holds it.
std::string LateArray(const std::string& count_and_values) {
    // The argument begins inside the start tag, as TDae::array does. The id is "a", so a caller
    // that leaves TDae::array_id alone gets two arrays of one id.
    return "<source id=\"o\"><float_array id=\"a\" " + count_and_values + "</float_array></source>";
}

// Changes the first occurrence only. from must occur in text: otherwise find gives npos and
// replace throws std::out_of_range, which fails the test instead of leaving the text quietly
// unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Closes what it opens, so the depth is the one thing that differs between the row at the bound
// and the row past it.
std::string Nested(int depth) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < depth; ++i)
        text += "<node>";
    for (int i = 0; i < depth; ++i)
        text += "</node>";
    return text;
}

// Two rows on signs need working out. In "0 +1 2-0 2 -" a sign starts a new index and a lone sign
// counts as one: 0, +1, 2, -0, 2, - are the 6 that two triangles need. And -2147483649 wraps in 32
// bits to 2147483647, far past the 4 elements, while -1 is taken as 0 and passes.
TEST(ImportGuards, ColladaRefusesWhatDoesNotFit) {
    ExpectVerdicts(
        FindColladaDamage,
        {
            {"sound, the accessor filling its array", Dae([](TDae&) {}), nullptr},
            {"an array declaring fewer values than it holds", Dae([](TDae& d) {
                 // The declared count rules, not the values present: 11 leaves no room for 4
                 // elements of 3, so accessor, indices and triangles shrink with it. 3 elements
                 // use 9 values, and one triangle uses indices 0 to 2.
                 d.array = "count=\"11\">0 0 0 1 0 0 1 1 0 0 1 0";
                 d.accessor = "count=\"3\" stride=\"3\"";
                 d.indices = "0 1 2";
                 d.triangles = "count=\"1\"";
             }),
             nullptr},
            {"comments, processing instructions, CDATA and '>' in a value are no markup", Dae([](TDae& d) {
                 // Each <p> in here would be refused for its token if it were taken for an
                 // element, and the '>' inside the quotes would end the tag early in a scan that
                 // ignores quotes.
                 d.extra =
                     "<!-- <p>NaN</p> --><?pi <p>x</p>?><extra name=\"a>b\"><![CDATA[<p>NaN</p>]]></extra>";
             }),
             nullptr},
            {"an array declaring more values than it holds",
             Dae([](TDae& d) { d.array = "count=\"99999999999\">0 0 0 1 0 0 1 1 0 0 1 0"; }),
             "array \"a\" declares 99999999999 values, more than its 23 bytes of text can hold"},
            {"a stride past the array",
             Dae([](TDae& d) { d.accessor = "count=\"4\" stride=\"4294967295\""; }),
             "accessor of \"a\" (count 4, stride 4294967295, offset 0) does not fit its 12 values"},
            {"an offset past the array",
             Dae([](TDae& d) { d.accessor = "count=\"4\" stride=\"3\" offset=\"1\""; }),
             "(count 4, stride 3, offset 1) does not fit"},
            {"a negative stride", Dae([](TDae& d) { d.accessor = "count=\"4\" stride=\"-1\""; }),
             "does not fit"},
            {"more params than the stride leaves",
             Dae([](TDae& d) { d.params += "<param type=\"float\"/>"; }), "does not fit"},
            {"an index past the vertices", Dae([](TDae& d) { d.indices = "0 1 2 0 2 4"; }),
             "index 4 in <p> past the 4 elements of its source"},
            {"a token that is no decimal integer", Dae([](TDae& d) { d.indices = "0 1 NaN"; }),
             "<p> holds \"NaN\", not an index"},
            {"a negative index, which Assimp reads as 0", Dae([](TDae& d) { d.indices = "0 -1 2 0 2 3"; }),
             nullptr},
            {"signs without digits and signs between indices",
             Dae([](TDae& d) { d.indices = "0 +1 2-0 2 -"; }), nullptr},
            {"a negative index that wraps Assimp's integer",
             Dae([](TDae& d) { d.indices = "0 -2147483649 2"; }), "in <p> past the 4 elements"},
            {"a vertical tab between indices", Dae([](TDae& d) { d.indices = "0\v1 2 0 2 3"; }),
             "<p> holds \"\v1\", not an index"},
            {"a form feed between indices", Dae([](TDae& d) { d.indices = "0 1 2\f0 2 3"; }),
             "<p> holds \"\f0\", not an index"},
            {"indices in CDATA", Dae([](TDae& d) { d.indices = "<![CDATA[0 1 2 0 2 3]]>"; }), nullptr},
            {"a CDATA token that is no index, before text",
             Dae([](TDae& d) { d.indices = "<![CDATA[0 x 2]]>0 1 2"; }), "<p> holds \"x\", not an index"},
            {"CDATA after the text is not read", Dae([](TDae& d) { d.indices = "0 1 2 0 2 3<![CDATA[x]]>"; }),
             nullptr},
            {"a comment before the text", Dae([](TDae& d) { d.indices = "<!-- x -->\n0 1 2 0 2 3"; }),
             nullptr},
            {"indices after a comment are not read", Dae([](TDae& d) { d.indices = "0 1 2<!-- -->0 2 3"; }),
             "primitive count 2 in groups of 1 indices (input offsets up to 0) needs more than the 3 "
             "indices"},
            {"input offsets with a gap, in groups that fill the count", Dae([](TDae& d) {
                 // The highest offset is 2, so a corner takes 3 numbers even though just two
                 // inputs exist; 2 triangles of 3 corners then need 18. The 9s stand at offset 1,
                 // which no input reads, so they may lie past the 4 elements.
                 d.inputs += "<input semantic=\"NORMAL\" source=\"#s\" offset=\"2\"/>";
                 d.indices = "0 9 0 1 9 1 2 9 2 0 9 0 2 9 2 3 9 3";
             }),
             nullptr},
            {"an input offset past the indices", Dae([](TDae& d) {
                 // The group size is the highest offset plus one, here 2147483648, which no longer
                 // fits a signed 32-bit integer. The expected text has the number in full, so the
                 // sum must be made in a wider type.
                 d.inputs = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"2147483647\"/>";
             }),
             "primitive count 2 in groups of 2147483648 indices (input offsets up to 2147483647) needs more "
             "than the 6 indices"},
            {"an array in CDATA",
             Dae([](TDae& d) { d.array = "count=\"12\"><![CDATA[0 0 0 1 0 0 1 1 0 0 1 0]]>"; }), nullptr},
            {"an array in CDATA declaring more values than it holds",
             Dae([](TDae& d) { d.array = "count=\"99999999\"><![CDATA[0 0 0 1 0 0 1 1 0 0 1 0]]>"; }),
             "declares 99999999 values, more than its 23 bytes"},
            {"an array after its accessor, which fits it", Dae([](TDae& d) {
                 // With the first array renamed, "#a" can be resolved only from the later one, so
                 // the accessor cannot be judged at the moment it is met.
                 d.array_id = "unread";
                 d.extra = LateArray("count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0");
             }),
             nullptr},
            {"an array after its accessor, which does not fit it", Dae([](TDae& d) {
                 // The indices stay below the accessor's count of 3000000, so they give no reason
                 // to refuse. The damage shows only when the accessor is held against the late
                 // array: 9000000 values wanted, 9 there.
                 d.array_id = "unread";
                 d.accessor = "count=\"3000000\" stride=\"3\"";
                 d.indices = "0 1 2999999 0 2 3";
                 d.extra = LateArray("count=\"9\">0 0 0 1 0 0 0 1 0");
             }),
             "accessor of \"a\" (count 3000000, stride 3, offset 0) does not fit its 9 values"},
            {"a second array of one id",
             Dae([](TDae& d) { d.extra = LateArray("count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"); }),
             "a second array with the id \"a\""},
            {"a declaration with no '[' before its '>'", Dae([](TDae& d) { d.extra = "<!x>[<!y>"; }),
             nullptr},
            {"a zip archive", "PK\x03\x04\x14\0\0\0"s + Dae([](TDae&) {}), "a zip archive (.zae)"},
            {"a count above the indices", Dae([](TDae& d) { d.triangles = "count=\"7\""; }),
             "primitive count 7 exceeds the 6 indices"},
            {"weights for every vertex of the skinned mesh", Dae([](TDae& d) { d.extra = Skin(4); }),
             nullptr},
            {"weights for fewer vertices than the skinned mesh has", Dae([](TDae& d) { d.extra = Skin(3); }),
             "vertex weights for 3 of the 4 vertices of the skinned mesh"},
            {"weight pairs at the edge of the joints and weights",
             Dae([](TDae& d) { d.extra = SkinWeights("1 1 1 1", "0 0 0 1 -1 0 0 1"); }), nullptr},
            {"a joint index past the joints",
             Dae([](TDae& d) { d.extra = SkinWeights("1 1 1 1", "0 0 0 1 1 0 0 1"); }),
             "joint index 1 in <v> past the 1 joints of its source"},
            {"a weight index past the weights",
             Dae([](TDae& d) { d.extra = SkinWeights("1 1 1 1", "0 0 0 2 0 0 0 1"); }),
             "weight index 2 in <v> past the 2 weights of its source"},
            {"a vcount of more pairs than v holds",
             Dae([](TDae& d) { d.extra = SkinWeights("1 1 1 2", "0 0 0 1 0 0 0 1"); }),
             "<vcount> of vertex weights counts 5 joint and weight pairs, more than the 4 in <v>"},
            {"a v token that is no index",
             Dae([](TDae& d) { d.extra = SkinWeights("1 1 1 1", "0 0 0 1 0 0 0 x"); }),
             "<v> holds \"x\", not an index"},
            {"nesting at the bound", Nested(kMaxColladaDepth), nullptr},
            {"nesting past the bound", Nested(kMaxColladaDepth + 1), "elements nested deeper than 1000"},
        });
}

// Leaves the root, and any element a piece opens, unclosed, so a search for an end that is not
// there would run to the end of the text. The result may be longer than bytes by less than one
// piece.
std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string text = "<COLLADA>";
    while (text.size() < bytes)
        text += piece;
    return text;
}

// Constructs that a scan could search past their end for, a few megabytes of each: a quadratic scan
// takes many seconds.
TEST(ImportGuards, ColladaScanIsLinear) {
    // 4 MiB. With the 4-byte piece "<!x>" that is about a million constructs; a search to the end
    // of the text from each would pass over some 2 million million bytes.
    constexpr std::size_t kBytes = 4 << 20;
    for (const char* piece : {"<!x>", "<!DOCTYPE x [ ]>", "<!-- -->", "<![CDATA[ ]]>", "<?x?>", "<a b='c'>",
                              "<p>", "</p>", "<float_array count=\"1\">1</float_array>"}) {
        SCOPED_TRACE(piece);
        const std::string text = Repeated(piece, kBytes);
        // Taken after the text is built, so the limit covers the scan alone. The verdict is
        // dropped, since some of these texts may rightly be refused.
        const auto start = std::chrono::steady_clock::now();
        (void)FindColladaDamage(text);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    }
}

// A binary FBX node at `at` with one integer property and the given children; numbers of width bytes.
std::string FbxNode(std::size_t at, int width, const std::string& name,
                    const std::function<std::string(std::size_t)>& children,
                    std::uint64_t property_bytes = 5) {
    // One type letter and a 4-byte value: the 5 bytes that property_bytes gives by default.
    // Another property_bytes changes the declared length but not the bytes written, which is how
    // the rows make a record that lies.
    const std::string property = "I" + LittleBytes(7, 4);
    // Offsets in the records count from the start of the file, so a node must know its own
    // position before its children can be built. For "N" at byte 27 with 8-byte numbers: 27 + 24 +
    // 1 + 1 + 5 = 58.
    const std::size_t children_at = at + 3 * width + 1 + name.size() + property.size();
    std::string inner = children ? children(children_at) : "";
    // A list of children ends with a record of zeros, three numbers and an empty name: 25 bytes at
    // width 8, 13 at width 4. A node without children has none.
    if (!inner.empty())
        inner += std::string(3 * width + 1, '\0');
    // Covers the closing record too; leaving it out would put the end offset inside the node.
    const std::size_t end = children_at + inner.size();
    // The name's length is a single byte, so a name must stay under 256 characters.
    return LittleBytes(end, width) + LittleBytes(1, width) + LittleBytes(property_bytes, width) +
           static_cast<char>(name.size()) + name + property + inner;
}

std::string BinaryFbx(std::uint32_t version, const std::function<std::string(std::size_t, int)>& nodes) {
    const int width = version >= 7500 ? 8 : 4;
    // The s suffix keeps the zero bytes, at the first of which a plain literal would be cut. 23
    // bytes and the 4 of the version put the first node at byte 27, on which the test below
    // relies.
    std::string bytes = "Kaydara FBX Binary  \0\x1a\0"s + LittleBytes(version, 4);
    bytes += nodes(bytes.size(), width);
    return bytes + std::string(3 * width + 1, '\0') + std::string(160, '\0');
}

// depth nodes, each the only child of the one before.
std::string FbxChain(std::size_t at, int width, int depth) {
    // At depth 1 the null function ends the recursion. FbxNode calls the lambda with the child's
    // position, so the offsets come out right at any depth.
    return FbxNode(at, width, "N",
                   depth > 1 ? std::function<std::string(std::size_t)>(
                                   [=](std::size_t child_at) { return FbxChain(child_at, width, depth - 1); })
                             : nullptr);
}

TEST(ImportGuards, BinaryFbxRefusesRecordsThatDoNotFit) {
    const auto chain = [](int depth) {
        // depth is captured by copy because the returned builder is called after chain has
        // returned.
        return [depth](std::size_t at, int width) { return FbxChain(at, width, depth); };
    };
    std::string past_the_end = BinaryFbx(7500, chain(1));
    // The node's first 8 bytes are its end offset. The new value is one past the size of the file
    // and just as wide, so no other offset moves.
    past_the_end.replace(27, 8, LittleBytes(past_the_end.size() + 1, 8));
    std::string unknown_type = BinaryFbx(7500, chain(1));
    // Past the node's start at 27 lie 25 bytes of numbers and name length, then the one letter of
    // the name; the next byte is the property's type.
    unknown_type[27 + 25 + 1] = 'Q';
    // The length of all ones catches a check made by addition: the properties start at byte 53,
    // and 53 + (2^64 - 1) wraps to 52, which looks to be inside the record. The length of 6 in the
    // 32-bit row is a single byte too long: 41 + 6 is 47, and the record ends at 46.
    ExpectVerdicts(
        FindBinaryFbxDamage,
        {
            {"sound, 64-bit records", BinaryFbx(7500, chain(3)), nullptr},
            {"sound, 32-bit records", BinaryFbx(7400, chain(3)), nullptr},
            {"a property-list length of all ones",
             BinaryFbx(7500,
                       [](std::size_t at, int width) { return FbxNode(at, width, "N", nullptr, ~0ull); }),
             "the node record at byte 27, or one nested in it, does not fit"},
            {"a 32-bit property list longer than its record",
             BinaryFbx(7400, [](std::size_t at, int width) { return FbxNode(at, width, "N", nullptr, 6); }),
             "does not fit"},
            {"an end offset past the file", past_the_end, "does not fit"},
            {"a property of no known type", unknown_type, "does not fit"},
            {"nesting past the bound", BinaryFbx(7500, chain(kMaxFbxDepth + 2)), "nesting deeper than 1000"},
        });
}

// The file name holds "Content:" inside quotes, so the sound rows also check that a key within a
// string is not taken for one. content begins with the comma after the key; key_line without a
// line break puts the key on the Filename line.
std::string TextFbx(const std::string& content, const std::string& key_line = "\n\t\tContent: ") {
    return "; FBX 7.4.0 project file\nObjects:  {\n\tVideo: 1, \"Video::a\", \"Clip\" {\n"
           "\t\tFilename: \"a Content: b.png\"" +
           key_line + content + "\n\t}\n}\n";
}

TEST(ImportGuards, TextFbxRefusesContentThatIsNoBase64OfItsSize) {
    // The rows that only move the key reuse the damaged "QU*D": a refusal shows that the key was
    // found there, a pass that it was not.
    ExpectVerdicts(
        FindTextFbxDamage,
        {
            {"sound, one string", TextFbx(", \"QUJD\""), nullptr},
            {"sound, pieces with padding", TextFbx(",\n \"QUJD\",\n \"QUI=\",\n \"QQ==\""), nullptr},
            {"no value at all", TextFbx(","), nullptr},
            {"a character base64 does not use", TextFbx(", \"QU*D\""), "not well-formed base64"},
            {"padding inside", TextFbx(", \"QU=D\""), "not well-formed base64"},
            {"padding that declares less than decodes", TextFbx(", \"QUJD=\""), "not well-formed base64"},
            {"an empty string", TextFbx(", \"\""), "not well-formed base64"},
            {"an unquoted value after a string", TextFbx(", \"QUJD\", x"), "unquoted value"},
            {"sound, the key after another value on its line", TextFbx(", \"QUJD\"", " Content: "), nullptr},
            {"the key after another value on its line", TextFbx(", \"QU*D\"", " Content: "),
             "not well-formed base64"},
            {"the key after a brace", TextFbx(", \"QU*D\"", "}Content:"), "not well-formed base64"},
            {"the key in a comment", TextFbx(", \"QU*D\"", " ; Content:"), nullptr},
            {"the key in a comment ended by a carriage return", TextFbx(", \"QU*D\"", " ; c\rContent:"),
             "not well-formed base64"},
            {"a key that only ends in Content", TextFbx(", \"QU*D\"", " XContent:"), nullptr},
        });
}

std::string Chunk(std::uint16_t id, const std::string& data) {
    // A chunk's length includes its own header, 2 bytes of id and 4 of length, so an empty chunk
    // has length 6.
    return LittleBytes(id, 2) + LittleBytes(data.size() + 6, 4) + data;
}

// A mesh of one vertex and a keyframer node with a position track of one key.
struct T3ds {
    // A 2-byte count, then 12 bytes for the one vertex. Counting 2 would need 24.
    std::string vertices = LittleBytes(1, 2) + std::string(12, '\0');
    // The key count is at byte 10, where the rows overwrite it, and the 18 bytes after it are the
    // one key. A change to this layout must also be made in huge_track and in the replace calls.
    std::string track = std::string(10, '\0') + LittleBytes(1, 4) + std::string(4 + 2 + 12, '\0');
    // Added outside the main chunk, whose length does not count it.
    std::string trailer;

    std::string Bytes() const {
        const std::string mesh = Chunk(0x4100, Chunk(0x4110, vertices));
        // The name needs its closing zero, which the s suffix keeps; the mesh follows straight
        // after it.
        const std::string editor = Chunk(0x3D3D, Chunk(0x4000, "box\0"s + mesh));
        const std::string keyframer =
            Chunk(0xB000, Chunk(0xB002, Chunk(0xB010, "box\0"s) + Chunk(0xB020, track)));
        return Chunk(0x4D4D, editor + keyframer) + trailer;
    }
};

std::string Tds(const std::function<void(T3ds&)>& change) {
    T3ds tds;
    change(tds);
    return tds.Bytes();
}

TEST(ImportGuards, TdsRefusesCountsAndChunksThatDoNotFit) {
    std::string overlong = Tds([](T3ds&) {});
    // Byte 6 is where the editor starts, after the main header, and its length follows the 2 bytes
    // of id. A length equal to the whole file's, counted from byte 6, ends 6 bytes past the file.
    overlong.replace(6 + 2, 4, LittleBytes(overlong.size(), 4)); // the editor chunk runs past the main chunk
    // Each editor as long as what remains of the file.
    std::string nested_editors;
    // Headers without data: the first declares 300000 bytes, the last 6, so each holds all that
    // come after it. Built in a loop, as nesting Chunk calls would copy the text again at every
    // level.
    for (int i = 0; i < 50000; ++i)
        nested_editors += LittleBytes(0x3D3D, 2) + LittleBytes(6 * (50000 - i), 4);
    nested_editors = Chunk(0x4D4D, nested_editors);
    // Room for one key under a count of 4294967295. Where a track is read this is refused, so a
    // pass in the two rows that use it shows that the track was not looked at.
    const std::string huge_track = std::string(10, '\0') + LittleBytes(0xFFFFFFFF, 4) + std::string(18, '\0');
    const std::string keyframer_in_keyframer = Chunk(
        0x4D4D,
        Chunk(0xB000, Chunk(0xB000, Chunk(0xB002, Chunk(0xB010, "box\0"s) + Chunk(0xB020, huge_track)))));
    // Differs from a node that is read by its id, 0xB001 in place of 0xB002.
    const std::string ambient_track =
        Chunk(0x4D4D, Chunk(0xB000, Chunk(0xB001, Chunk(0xB010, "box\0"s) + Chunk(0xB020, huge_track))));
    ExpectVerdicts(
        Find3dsDamage,
        {
            {"sound", Tds([](T3ds&) {}), nullptr},
            {"bytes after the main chunk are never read", Tds([](T3ds& t) { t.trailer = "\xFF\xFF\x01"; }),
             nullptr},
            {"a track of 0xFFFFFFFF keys",
             Tds([](T3ds& t) { t.track.replace(10, 4, LittleBytes(0xFFFFFFFF, 4)); }),
             "chunk 0xB020 counts 4294967295 entries"},
            {"a vertex list counting more than it holds",
             Tds([](T3ds& t) { t.vertices.replace(0, 2, LittleBytes(2, 2)); }),
             "chunk 0x4110 counts 2 entries"},
            {"a chunk running past its parent", overlong, "chunk 0x3D3D of"},
            {"editors nested 50000 deep are not read", nested_editors, nullptr},
            {"a track in a keyframer inside a keyframer is not read", keyframer_in_keyframer, nullptr},
            {"a track in the ambient node is not read", ambient_track, nullptr},
        });
}

// The passes follow the reader's format and the importer Assimp takes the file for: the extension first,
// else the first bytes.
TEST(ImportGuards, PassesFollowTheFormatAndTheImporter) {
    const std::string damaged_dae = Dae([](TDae& d) { d.indices = "0 1 NaN"; });
    // The head Assimp looks at holds no <COLLADA>.
    const std::string late_root =
        Replaced(damaged_dae, "<COLLADA", "<!--" + std::string(300, 'x') + "--><COLLADA");
    const std::string track = Tds([](T3ds& t) { t.track.replace(10, 4, LittleBytes(0xFFFFFFFF, 4)); });
    const std::string text_fbx = TextFbx(", \"QU*D\"");
    // Holds whether the file is refused and not with which text, since the point here is which
    // pass runs. FormatObj calls for none of the passes by itself, so a refusal beside it comes
    // from the extension or the first bytes.
    const struct {
        const char* path;
        int format;
        std::string bytes;
        bool refused;
    } rows[] = {
        {"/m/model.DAE", FormatObj, damaged_dae, true},
        {"/m/model.xml", FormatObj, damaged_dae, true},
        {"/m/model.obj", FormatObj, damaged_dae, false},
        {"/m/deep.zae", FormatObj, late_root, true},
        {"/m/model", FormatDae, late_root, true},
        {"/m/model.obj", FormatDae, late_root, true},
        {"/m/model", FormatObj, late_root, false},
        {"/m/model.dae", FormatDae, "PK\x03\x04"s, true},
        {"/m/model", FormatObj, track, true},
        {"/m/model.obj", Format3ds, track, true},
        {"/m/model.fbx", FormatObj, text_fbx, true},
        {"/m/model.txt", FormatObj, text_fbx, true},
        {"/m/model.dat", FormatFbx, Replaced(text_fbx, "FBX", "F_X"), true},
        {"/m/model.dat", FormatObj, Replaced(text_fbx, "FBX", "F_X"), false},
    };
    // The same bytes get different verdicts: late_root passes as "/m/model" with FormatObj, where
    // neither name, format nor head tells of Collada, and is refused once the format is FormatDae
    // or the extension .zae. The "F_X" text does the same for FBX.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " as format " + std::to_string(row.format));
        EXPECT_EQ(FindImportDamage(row.path, row.bytes, row.format).empty(), !row.refused);
    }
}

} // namespace
