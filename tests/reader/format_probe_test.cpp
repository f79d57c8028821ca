// The four format probes over a table of files: extension routing, content tests, FBX versions, closing.
#include "reader/format_probe.h"

#include "base/little_endian.h"
#include "base/text_string.h"
#include "tests/support/message_support.h"
#include "tests/support/test_auto_close_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;

// A status no probe writes: a row expecting it proves the status was left as the host set it.
constexpr int kSentinel = 12345;

// Pairs a probe with the label shown in traces. As the rows expect, a probe returns 0 for a file
// it takes as its format and -1 otherwise, and gives the details in the record's status.
struct TNamedProbe {
    const char* label;
    int (*probe)(JxInfoFastCheck&);
};

constexpr TNamedProbe kObj{"OBJ", &AssimpObjstepFastCheckFormat};
constexpr TNamedProbe kDae{"DAE", &AssimpDaestepFastCheckFormat};
constexpr TNamedProbe k3ds{"3DS", &Assimp3dsstepFastCheckFormat};
constexpr TNamedProbe kFbx{"FBX", &AssimpFbxstepFastCheckFormat};
constexpr TNamedProbe kAllProbes[] = {kObj, kDae, k3ds, kFbx};

// One file and what one probe must make of it. The name decides the extension route and the bytes
// feed the content test; result is the return value, status is what the record holds afterwards.
// The two are separate: an FBX file of an unsuitable version expects result 0 together with a
// refusing status.
struct TProbeCase {
    std::string why;
    std::string name;
    std::optional<std::string> bytes; // none: the file does not exist
    TNamedProbe probe;
    int result;
    int status;
};

// The default magic takes 18 bytes and the five after it end at 23, where the version starts in
// little-endian order. The s suffix keeps the zero bytes of the literal, which a plain C string
// would cut at the first one.
std::string BinaryFbx(std::uint32_t version, const std::string& magic = "Kaydara FBX Binary") {
    return magic + "  \0\x1A\0"s + LittleBytes(version, 4) + std::string(16, '\0');
}

// The FBXHeaderVersion line stands before the tested one, so a scan that took it for the version
// would find 1003 and call the file too old.
std::string TextFbx(const std::string& version_line) {
    return "; FBX project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\t" + version_line +
           "\n}\n";
}

// A main chunk whose length is the file's size plus delta.
std::string Chunk3ds(int delta, const std::string& id = "\x4D\x4D") {
    // Two bytes of id, four of length and ten zeros make 16 bytes. A delta of -1 writes the length
    // 15 and a delta of 1 writes 17, while the file stays at 16 bytes.
    constexpr std::uint32_t kSize = 16;
    return id + LittleBytes(kSize + delta, 4) + std::string(kSize - 6, '\0');
}

// count short lines, each one read of the FBX text scan.
std::string FillerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "x\n";
    return lines;
}

// A comment line of 300 characters; the 45 past the first read's 255 begin with tail.
std::string LongComment(const std::string& tail) {
    // '#' and 254 letters fill the first read, so tail starts the second one. With "x" the rest is
    // judged as a statement of its own and the file is refused, although a vertex line follows;
    // with "v " it passes for a vertex.
    std::string line = "#" + std::string(254, 'c') + tail;
    line.resize(300, 'c');
    return line + "\nv 0 0 0\n";
}

std::vector<TProbeCase> ProbeCases() {
    std::vector<TProbeCase> cases;
    // The files are absent, so only the probe whose extension it is can accept; x.objx has code 0.
    const std::pair<const char*, const TNamedProbe*> routes[] = {{"MODEL.OBJ", &kObj},
                                                                 {"scene.Dae", &kDae},
                                                                 {"part.3DS", &k3ds},
                                                                 {"model.fbx", &kFbx},
                                                                 {"x.objx", nullptr}};
    for (const auto& [name, owner] : routes) {
        for (const TNamedProbe& probe : kAllProbes) {
            bool own = owner != nullptr && owner->probe == probe.probe;
            // An absent file named .fbx is accepted with no version to report, so the status keeps
            // the sentinel; the other three probes set 0 on acceptance. x.objx has no owner, and
            // all four must refuse it.
            int status = !own ? StatusNotThisFormat : probe.probe == kFbx.probe ? kSentinel : 0;
            cases.push_back({"extension routing", name, std::nullopt, probe, own ? 0 : -1, status});
        }
    }
    // Each statement is accepted with its blank and refused with a tab in its place.
    for (const char* keyword : {"mtllib", "usemtl", "v", "vt", "vn", "f", "s", "g"}) {
        cases.push_back({"statement "s + keyword, "scene.txt", "# c\n"s + keyword + " x\n", kObj, 0, 0});
        cases.push_back({"statement "s + keyword + " with a tab", "scene.txt", "# c\n"s + keyword + "\tx\n",
                         kObj, -1, StatusNotThisFormat});
    }
    // The version's two bytes follow the magic at 23: a header cut before the second one dates nothing.
    const std::string binary_7400 = BinaryFbx(7400);
    // 18 bytes are the bare magic, 23 stop right before the version and 24 hold just its low byte.
    // 7400 is 0x1CE8, stored as E8 1C, so 25 bytes are enough although the field is written with
    // four.
    for (std::size_t length : {18, 23, 24, 25}) {
        bool dated = length == 25;
        cases.push_back({"binary header cut to " + std::to_string(length) + " bytes", "x.dat",
                         binary_7400.substr(0, length), kFbx, dated ? 0 : -1,
                         dated ? 0 : StatusNotThisFormat});
    }
    // Each limit from both sides; only text files have an upper one.
    const struct {
        bool binary;
        int version;
        int status;
    } versions[] = {
        {false, 7099, StatusFbxTooOld},
        {false, 7100, 0},
        {false, 7500, 0},
        {false, 7501, StatusFbxAsciiTooNew},
        {false, -7400, StatusFbxTooOld},
        {true, 7099, StatusFbxTooOld},
        {true, 7100, 0},
        {true, 65535, 0},
    };
    // Text -7400 must come out as too old, so the sign counts as part of the number. 65535 is the
    // largest value that two bytes hold.
    for (const auto& [binary, version, status] : versions) {
        std::string bytes = binary ? BinaryFbx(static_cast<std::uint32_t>(version))
                                   : TextFbx("FBXVersion: " + std::to_string(version));
        // The result is 0 on each of these rows: the content is recognised as FBX even when its
        // version is refused, and the refusal shows in the status alone.
        cases.push_back(
            {(binary ? "binary " : "text ") + std::to_string(version), "x.dat", bytes, kFbx, 0, status});
    }
    // Some rows sit on an edge of the reading. 244 letters and the 11 bytes of "FBXVersion:" fill
    // one read of 255, so the number falls into the next and is not found. 499 filler lines put
    // the version on read 500, the last one scanned; 498 and a line of 300 characters, which takes
    // two reads, put it on 501. "FBXVersion: 7400" with one line end is 17 bytes, one short of the
    // binary magic's 18, and a second line end is enough.
    const std::vector<TProbeCase> contents = {
        {"CR LF pairs read as LF", "scene.txt", "\n\r\n# c\r\nv 0 0 0\r\n", kObj, 0, 0},
        {"bytes from 0x80 up", "scene.txt", "#\xE9t\xE9\nv 0 0 0\n", kObj, 0, 0},
        {"Ctrl-Z is an ordinary byte", "scene.txt", "#\x1A\nv 0 0 0\n", kObj, 0, 0},
        {"object name first", "scene.txt", "o name\n", kObj, -1, StatusNotThisFormat},
        {"blank line first", "scene.txt", "   \nv 0 0 0\n", kObj, -1, StatusNotThisFormat},
        {"tab after the keyword", "scene.txt", "v\t0 0 0\n", kObj, -1, StatusNotThisFormat},
        {"byte-order mark", "scene.txt", "\xEF\xBB\xBFv 0 0 0\n", kObj, -1, StatusNotThisFormat},
        {"long comment's tail judged", "scene.txt", LongComment("x"), kObj, -1, StatusNotThisFormat},
        {"long comment's tail a vertex", "scene.txt", LongComment("v "), kObj, 0, 0},
        {"Collada root after a comment", "scene.xml",
         "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<COLLADA xmlns=\"x\">", kDae, 0, 0},
        {"document type first", "scene.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA>\n<COLLADA xmlns=\"x\">\n", kDae, -1,
         StatusNotThisFormat},
        {"root without attributes", "scene.xml", "<?xml version=\"1.0\"?>\n<COLLADA>\n", kDae, -1,
         StatusNotThisFormat},
        {"indented root, then the end", "scene.xml", "<?xml version=\"1.0\"?>\n  <COLLADA xmlns=\"x\">\n",
         kDae, -1, StatusNotThisFormat},
        {"chunk length is the size", "model.bin", Chunk3ds(0), k3ds, 0, 0},
        {"chunk length one below", "model.bin", Chunk3ds(-1), k3ds, -1, StatusNotThisFormat},
        {"5-byte file", "model.bin", "\x4D\x4D\x05\0\0"s, k3ds, -1, StatusNotThisFormat},
        {"binary 7700", "x.dat", BinaryFbx(7700), kFbx, 0, 0},
        {"binary 6100", "x.dat", BinaryFbx(6100), kFbx, 0, StatusFbxTooOld},
        {"text 7700", "x.dat", TextFbx("FBXVersion: 7700"), kFbx, 0, StatusFbxAsciiTooNew},
        {"text 6100", "x.dat", TextFbx("FBXVersion: 6100"), kFbx, 0, StatusFbxTooOld},
        {"text 7400", "x.dat", TextFbx("FBXVersion: 7400"), kFbx, 0, 0},
        {"text 7400 right after the colon", "x.dat", TextFbx("FBXVersion:7400"), kFbx, 0, 0},
        {"key ends a read", "x.dat", std::string(244, 'x') + "FBXVersion:7400\n", kFbx, -1,
         StatusNotThisFormat},
        {"absent, no known extension", "model.dat", std::nullopt, kFbx, -1, StatusNotThisFormat},
        {"shorter than the magic", "x.dat", "FBXVersion", kFbx, -1, StatusNotThisFormat},
        {"OBJ name is never opened", "m.obj", TextFbx("FBXVersion: 7400"), kFbx, -1, StatusNotThisFormat},
        {"declaration missing", "scene.xml", "<!-- c -->\n<COLLADA xmlns=\"x\">\n", kDae, -1,
         StatusNotThisFormat},
        {"declaration with a tab", "scene.xml", "<?xml\tversion=\"1.0\"?>\n<COLLADA xmlns=\"x\">\n", kDae, -1,
         StatusNotThisFormat},
        {"long declaration's rest passed over", "scene.xml",
         "<?xml version=\"1.0\" " + std::string(300, 'a') + "?>\n<COLLADA xmlns=\"x\">\n", kDae, 0, 0},
        {"chunk id 0x4C4D", "model.bin", Chunk3ds(0, "\x4D\x4C"), k3ds, -1, StatusNotThisFormat},
        {"chunk id 0x4D4C", "model.bin", Chunk3ds(0, "\x4C\x4D"), k3ds, -1, StatusNotThisFormat},
        {"chunk length one above", "model.bin", Chunk3ds(1), k3ds, -1, StatusNotThisFormat},
        {"6-byte file, its own length", "model.bin", "\x4D\x4D\x06\0\0\0"s, k3ds, 0, 0},
        {"magic's last byte changed", "x.dat", BinaryFbx(7400, "Kaydara FBX Binarz"), kFbx, -1,
         StatusNotThisFormat},
        {"binary high half only", "x.dat", BinaryFbx(0x10000), kFbx, -1, StatusNotThisFormat},
        {"binary version 0", "x.dat", BinaryFbx(0), kFbx, -1, StatusNotThisFormat},
        {"binary cut, named fbx", "x.fbx", binary_7400.substr(0, 24), kFbx, 0, kSentinel},
        {"text of 17 bytes", "x.dat", "FBXVersion: 7400\n", kFbx, -1, StatusNotThisFormat},
        {"text of 18 bytes", "x.dat", "FBXVersion: 7400\n\n", kFbx, 0, 0},
        {"text version 0, then one", "x.dat", TextFbx("FBXVersion: 0\nFBXVersion: 7400"), kFbx, 0, 0},
        {"text without a number ends the scan", "x.dat", TextFbx("FBXVersion: x\nFBXVersion: 7400"), kFbx, -1,
         StatusNotThisFormat},
        {"version on read 500", "x.dat", FillerLines(499) + "FBXVersion: 7400\n", kFbx, 0, 0},
        {"version on read 501", "x.dat", FillerLines(500) + "FBXVersion: 7400\n", kFbx, -1,
         StatusNotThisFormat},
        {"a long line is two reads", "x.dat",
         FillerLines(498) + std::string(300, 'x') + "\nFBXVersion: 7400\n", kFbx, -1, StatusNotThisFormat},
    };
    cases.insert(cases.end(), contents.begin(), contents.end());
    return cases;
}

// Linux lists a process's open descriptors in this folder. The listing may include the descriptor
// it is read through, so the number has a meaning only against another reading taken the same way.
std::size_t CountOpenDescriptors() {
    return ListDirectory("/proc/self/fd").size();
}

// Sections may exist as long as they are empty, so the section that the test itself pushes does
// not count against a probe.
bool RegistryHoldsNoStream() {
    for (const auto& section : TestAutoCloseRegistry().sections) {
        if (!section.empty())
            return false;
    }
    return true;
}

JxInfoFastCheck RecordFor(const std::string& path) {
    JxInfoFastCheck record;
    record.path = JxSharedWString::FromTString(TString(path.c_str()));
    // Set before the probe runs, so that a status left alone can be told from one set to 0.
    record.status = kSentinel;
    return record;
}

TEST(FormatProbes, DecideByExtensionThenContent) {
    TScratchDirectory scratch;
    // The section is open before the first probe, so a stream registered and left behind would
    // land in it; the pop at the end expects 0.
    PushAutoCloseSection();
    const std::size_t descriptors = CountOpenDescriptors();

    const std::vector<TProbeCase> cases = ProbeCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TProbeCase& row = cases[i];
        SCOPED_TRACE(std::string(row.probe.label) + " probe, " + row.name + ": " + row.why);
        // A folder per row, so that an absent file is really absent.
        const std::string path = scratch.Sub(std::to_string(i), true) + "/" + row.name;
        if (row.bytes)
            WriteBytes(path, *row.bytes);
        JxInfoFastCheck record = RecordFor(path);
        // A copy of the characters, taken before the call: comparing the record's text with itself
        // afterwards would hide a change made in place.
        const std::u16string host_text = record.path.Text();

        EXPECT_EQ(row.probe.probe(record), row.result);
        EXPECT_EQ(record.status, row.status);
        EXPECT_EQ(std::u16string(record.path.Text()), host_text) << "the host's text was changed";
        EXPECT_TRUE(RegistryHoldsNoStream());
    }

    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    EXPECT_EQ(PopAutoCloseSection(), 0u);
}

// No text, or one without a strict UTF-8 form, names no file that could be opened.
TEST(FormatProbes, UnopenablePathsHaveNoContent) {
    std::u16string lone_surrogate = u"/tmp/x";
    lone_surrogate += static_cast<char16_t>(0xD800);
    for (const TNamedProbe& probe : kAllProbes) {
        SCOPED_TRACE(probe.label);
        JxInfoFastCheck without_text;
        without_text.status = kSentinel;
        EXPECT_EQ(probe.probe(without_text), -1);
        EXPECT_EQ(without_text.status, StatusNotThisFormat);

        JxInfoFastCheck ill_formed;
        // The .dat extension belongs to none of the probes, so the answer depends on the content,
        // which this path cannot reach.
        ill_formed.path = JxSharedWString::FromWide((lone_surrogate + u".dat").c_str());
        ill_formed.status = kSentinel;
        EXPECT_EQ(probe.probe(ill_formed), -1);
        EXPECT_EQ(ill_formed.status, StatusNotThisFormat);
    }
    // With its own extension the name is enough: the FBX probe accepts the same ill-formed text
    // and leaves the status alone, as it does for an absent .fbx file.
    JxInfoFastCheck named_fbx;
    named_fbx.path = JxSharedWString::FromWide((lone_surrogate + u".FBX").c_str());
    named_fbx.status = kSentinel;
    EXPECT_EQ(AssimpFbxstepFastCheckFormat(named_fbx), 0);
    EXPECT_EQ(named_fbx.status, kSentinel);
}

// A FIFO or a folder is no model of any format, whatever its name says; the probe neither waits for a
// FIFO's writer nor leaves anything open.
TEST(FormatProbes, RefuseWhatIsNoRegularFile) {
    TScratchDirectory scratch;
    PushAutoCloseSection();
    const std::size_t descriptors = CountOpenDescriptors();
    // The first four names are accepted by their own probe when nothing exists at the path, as the
    // routing rows show, so these refusals come from the kind of file found there. model.dat
    // covers the route through the content test.
    for (const char* name : {"model.obj", "model.dae", "model.3ds", "model.fbx", "model.dat"}) {
        for (const bool fifo : {true, false}) {
            // The path must not exist yet, because mkfifo and mkdir fail on an existing one. The
            // kind goes in front of the name so that the extension stays at the end.
            const std::string path = scratch.Sub(std::string(fifo ? "fifo-" : "folder-") + name);
            ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0) << path;
            for (const TNamedProbe& probe : kAllProbes) {
                SCOPED_TRACE(std::string(probe.label) + " probe, " + path);
                JxInfoFastCheck record = RecordFor(path);
                record.status = kSentinel;
                EXPECT_EQ(probe.probe(record), -1);
                EXPECT_EQ(record.status, StatusNotThisFormat);
            }
        }
    }
    // Compared once after all 40 calls, so a descriptor left open by one of them shows up here as
    // a difference.
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    EXPECT_EQ(PopAutoCloseSection(), 0u);
}

} // namespace
