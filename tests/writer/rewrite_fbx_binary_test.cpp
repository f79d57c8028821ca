// Binary FBX re-serialisation on hand-made images written as the library writes them (no null records in
// nested lists): nesting, null records, creator texts, footer, and refusal of what cannot be parsed.
#include "writer/rewrite_fbx_binary.h"

#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds small binary FBX images in memory, runs the rewrite on them and walks the result with an
// independent reader. Properties are kept as encoded bytes, type letter included, so what Write
// puts in can be compared directly with what Walk cuts out. Image joins header, node records and
// footer; the tests then check the full rewrite, the plan made by a front-to-back walk, and the
// refusal of damaged images.
const std::string kCreator = "Vandorix ZORBEL Meridane v24.6.0";
// The lengths are given because the literals hold zero bytes, at which a plain conversion would
// stop. The last four bytes are the version, low byte first: 0x1d4c is 7500.
const std::string kHeader = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + std::string("\x4c\x1d\0\0", 4);
const std::string kFooterId = "\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e";

std::string S(const std::string& text) {
    std::string p = "S";
    AppendLittle(p, text.size(), 4);
    return p + text;
}
std::string I(std::uint32_t value) {
    std::string p = "I";
    AppendLittle(p, value, 4);
    return p;
}
std::string R(const std::string& raw) {
    std::string p = "R";
    AppendLittle(p, raw.size(), 4);
    return p + raw;
}
// An array property is the letter, the element count, a zero, the byte length and then the values;
// six doubles give count 6 and length 48.
std::string DoubleArray(const std::vector<double>& values) {
    std::string p = "d";
    AppendLittle(p, values.size(), 4);
    AppendLittle(p, 0, 4);
    AppendLittle(p, values.size() * 8, 4);
    for (double value : values)
        AppendLittleDouble(p, value);
    return p;
}

// Each property is a finished byte string from S, I, R or DoubleArray.
struct TNode {
    std::string name;
    std::vector<std::string> properties;
    std::vector<TNode> children;
};

// As the library writes a node: right end offsets, no null record after the children.
void Write(std::string& out, const TNode& node) {
    // The end offset is known only after the children are written, so 24 zero bytes hold the place
    // of the three 8-byte fields and are filled in at the end.
    const std::size_t at = out.size();
    out.append(24, '\0');
    out += static_cast<char>(node.name.size());
    out += node.name;
    std::size_t properties = 0;
    for (const std::string& p : node.properties) {
        out += p;
        properties += p.size();
    }
    for (const TNode& child : node.children)
        Write(out, child);
    std::string head;
    // End offsets count from the start of the file, so out must already hold everything that
    // precedes the node, the header included.
    AppendLittle(head, out.size(), 8);
    AppendLittle(head, node.properties.size(), 8);
    AppendLittle(head, properties, 8);
    // The replacement is as long as the placeholder; otherwise the offsets already written for the
    // children would be wrong.
    out.replace(at, 24, head);
}

// 144 bytes: four zeros, the version, 120 zeros and a 16-byte closing mark.
std::string Tail() {
    std::string tail(4, '\0');
    AppendLittle(tail, 7500, 4);
    tail.append(120, '\0');
    return tail + "\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b";
}

std::string Image(const std::vector<TNode>& nodes) {
    std::string out = kHeader;
    for (const TNode& node : nodes)
        Write(out, node);
    // A null record of 25 zero bytes, the size of a record head with an empty name, closes the
    // top-level list.
    out.append(25, '\0');
    out += kFooterId;
    // Padding is 1 to 16 bytes: a size that is already a multiple of 16 still gets a full 16.
    out.append(16 - out.size() % 16, '\0');
    return out + Tail();
}

// One replaced creator text is shorter than the module's and one is longer, so the offsets after
// them have to move both ways. The "Creator" under Model is there to be left alone.
const std::vector<TNode> kNodes = {
    {"FBXHeaderExtension",
     {},
     {{"FBXHeaderVersion", {I(1003)}, {}},
      {"Creator", {S("lib")}, {}},
      {"OtherFlags", {}, {{"Flag", {I(0)}, {}}}}}},
    {"FileId", {R(std::string(16, '\x2c'))}, {}},
    {"CreationTime", {S("1970-01-01 10:00:00:000")}, {}},
    {"Creator", {S("A creator text of the library that is longer than the module's own")}, {}},
    {"Objects",
     {},
     {{"Geometry", {I(7), S("Geometry::"), S("Mesh")}, {{"Vertices", {DoubleArray({0, 1, 2, 3, 4, 5})}, {}}}},
      {"Model",
       {I(8)},
       {{"Properties70", {}, {{"P", {S("Lcl"), S(""), I(1)}, {}}}}, {"Creator", {S("kept")}, {}}}}}},
    {"Empty", {}, {}},
};

// One record as Walk met it; parent is empty at the top level, and properties holds the undecoded
// bytes.
struct TReadNode {
    std::string name;
    std::string parent;
    std::string properties;
};

// Walks an image as a reader does, with null records closing nested lists; fails the test on any
// inconsistency.
void Walk(const std::string& in, std::size_t& at, std::size_t limit, const std::string& parent,
          std::vector<TReadNode>& nodes) {
    ASSERT_LE(at + 25, limit);
    const std::uint64_t end = ReadLittle(in, at, 8);
    const std::uint64_t property_bytes = ReadLittle(in, at + 16, 8);
    const std::size_t name_length = static_cast<unsigned char>(in[at + 24]);
    ASSERT_LE(end, limit) << "a child ends outside its parent";
    const std::string name = in.substr(at + 25, name_length);
    const std::size_t properties_at = at + 25 + name_length;
    nodes.push_back({name, parent, in.substr(properties_at, property_bytes)});
    at = properties_at + property_bytes;
    // Bytes left after the properties mean a nested list, whose last 25 bytes must be its null
    // record; children may therefore reach only to end - 25. A record without children ends right
    // after its properties.
    if (at < end) {
        ASSERT_GE(end - at, 25u);
        while (at < end - 25)
            Walk(in, at, end - 25, name, nodes);
        ASSERT_EQ(at, end - 25);
        EXPECT_EQ(in.substr(at, 25), std::string(25, '\0')) << "list of " << name << " not closed";
        at = end;
    }
    ASSERT_EQ(at, end);
}

TEST(BinaryFbxRewrite, NestedListsClosedAndCreatorsReplaced) {
    const std::string original = Image(kNodes);
    std::string bytes = original;
    ASSERT_TRUE(RewriteBinaryFbx(bytes));
    EXPECT_EQ(bytes.substr(0, 27), kHeader);

    std::vector<TReadNode> nodes;
    std::size_t at = 27;
    while (ReadLittle(bytes, at, 8) != 0) {
        Walk(bytes, at, bytes.size(), "", nodes);
        // A failed ASSERT leaves only Walk, so the test has to stop itself.
        if (testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_EQ(bytes.substr(at, 25), std::string(25, '\0'));
    at += 25;
    EXPECT_EQ(bytes.substr(at, 16), kFooterId);
    at += 16;
    const std::size_t tail_at = bytes.size() - 144;
    EXPECT_EQ(tail_at % 16, 0u);
    // Holds because the padding is never empty.
    EXPECT_GT(tail_at, at);
    EXPECT_EQ(bytes.substr(at, tail_at - at), std::string(tail_at - at, '\0'));
    EXPECT_EQ(bytes.substr(tail_at), Tail());

    // Walk stores a parent before its children, so the 16 records come in file order and index 10
    // is Vertices.
    ASSERT_EQ(nodes.size(), 16u);
    int module_creators = 0;
    for (const TReadNode& node : nodes) {
        if (node.name != "Creator")
            continue;
        if (node.parent == "Model") {
            EXPECT_EQ(node.properties, S("kept"));
        } else {
            EXPECT_EQ(node.properties, S(kCreator)) << "in " << node.parent;
            ++module_creators;
        }
    }
    EXPECT_EQ(module_creators, 2);
    EXPECT_EQ(nodes[10].name, "Vertices");
    EXPECT_EQ(nodes[10].properties, DoubleArray({0, 1, 2, 3, 4, 5}));

    // A file that already closes its lists is written the same way again.
    std::string again = bytes;
    ASSERT_TRUE(RewriteBinaryFbx(again));
    EXPECT_EQ(again, bytes);
}

// The walk goes front to back: once it has told an offset, spoiling every byte before it changes nothing
// of the plan (the export lets go of the mapped pages there).
TEST(BinaryFbxRewrite, PlanReadsNothingBeforeTheOffsetsItHasPassed) {
    const std::string original = Image(kNodes);
    // Plans are applied to the untouched original, even the one made on the spoiled copy, so a
    // difference in output can come only from the plan.
    const auto written = [&original](const TSplice& splice) {
        std::string out;
        TStringSink sink(out);
        EXPECT_TRUE(splice.WriteTo(TStringSource(original), sink));
        return out;
    };
    TSplice plain;
    ASSERT_TRUE(PlanBinaryFbx(original, plain));

    std::string spoiled = original;
    std::vector<std::size_t> told;
    TSplice planned;
    ASSERT_TRUE(PlanBinaryFbx(spoiled, planned, [&](std::size_t passed) {
        EXPECT_TRUE(told.empty() || passed > told.back());
        ASSERT_LT(passed, spoiled.size());
        // Overwrites in place while the walk is still running; the string keeps its size.
        std::fill(spoiled.begin(), spoiled.begin() + static_cast<std::ptrdiff_t>(passed), '\xff');
        told.push_back(passed);
    }));
    EXPECT_EQ(told.size(), 16u) << "one offset a record";
    EXPECT_EQ(written(planned), written(plain));
}

TEST(BinaryFbxRewrite, RefusesWhatItCannotParse) {
    const std::string good = Image(kNodes);
    // Overwrites as many bytes as it is given, so the length and all other bytes of the image stay
    // as they were.
    auto corrupt = [&good](std::size_t at, const std::string& with) {
        std::string bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    std::string end_past_parent;
    {
        // The first child of FBXHeaderExtension ends past its parent.
        std::string offset;
        // This offset is still inside the file, so a check against the file size alone would not
        // catch it.
        AppendLittle(offset, good.size(), 8);
        // The child starts at 70: 27 header bytes, 25 for the parent's record head and 18 for its
        // name. The end offset is its first field.
        end_past_parent = corrupt(27 + 25 + 18, offset);
    }
    const std::string cases[] = {
        corrupt(0, "X"),
        corrupt(23, std::string("\x1c\x1d", 2)), // version 7452
        end_past_parent,
        corrupt(27 + 25 + 18 + 25 + 16, "Z"),               // unknown property type
        corrupt(27 + 25 + 18 + 16, std::string(1, '\x06')), // property list one byte too long
        good + std::string(16, '\0'),                       // more than the footer
    };
    for (const std::string& c : cases) {
        std::string bytes = c;
        EXPECT_FALSE(RewriteBinaryFbx(bytes));
        EXPECT_EQ(bytes, c);
    }
    // Every shorter prefix, the empty one included, must be refused, since even a cut inside the
    // footer leaves an incomplete file.
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::string bytes = good.substr(0, length);
        EXPECT_FALSE(RewriteBinaryFbx(bytes)) << "cut at " << length;
    }
}

} // namespace
