// jxhost's probe and dump commands on small fixtures of each format: the lines they print and their exit
// statuses.
#include "tests/e2e/host_run.h"
#include "tests/e2e/read_fixtures.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Runs the real jxhost program once per command and compares its exit status and printed text with
// what the fixtures should give. Each test gets a fresh scratch directory holding the fixture
// files, and the output of every run is caught there too. Across the tests the statuses keep one
// meaning: 0 for success, 1 for wrong arguments, 2 for a module that cannot be used and 3 for a
// file that cannot be read.
class HostRead : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's files.
        scratch_ = std::filesystem::temp_directory_path() / ("jx-host-read-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch_);
        fixtures_ = WriteReadFixtures(scratch_.string());
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    // jxhost with the arguments, its output caught in files.
    THostRun Run(const std::vector<std::string>& args) const {
        // The empty first place leaves the child in the current directory. Each run overwrites the
        // same two files, but the result holds copies of their text, so an earlier THostRun stays
        // valid.
        return RunHost(args, {"", (scratch_ / "out.txt").string(), (scratch_ / "err.txt").string()});
    }

    std::filesystem::path scratch_;
    TReadFixtures fixtures_;
};

TEST_F(HostRead, ProbeNamesTheReaderOfEachFile) {
    const std::string unknown = (scratch_ / "notes.txt").string();
    WriteFixtureFile(unknown, "hello\n");
    THostRun run = Run({"probe", fixtures_.obj, fixtures_.dae, fixtures_.three_ds, fixtures_.fbx, unknown,
                        fixtures_.old_fbx});
    // Two unreadable files make the status 3, yet every file still gets its line, in argument
    // order. The old FBX is recognised by name but carries a failing code, unlike the text file,
    // which no reader claims.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, fixtures_.obj + "\tOBJ\t0\n" + fixtures_.dae + "\tDAE\t0\n" + fixtures_.three_ds +
                           "\t3DS\t0\n" + fixtures_.fbx + "\tFBX\t0\n" + unknown + "\tnone\t-1099\n" +
                           fixtures_.old_fbx + "\tFBX\t-1014\n");

    run = Run({"probe", fixtures_.obj, fixtures_.fbx});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Run({"probe"}).status, 1);
}

TEST_F(HostRead, DumpPrintsTheModelEndingWithItsSummary) {
    THostRun run = Run({"dump", fixtures_.obj});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("JxProductOccurrence \"cube.obj\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("JxProductOccurrence \"panel\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("JxPolyBrepModel \"panel\""), std::string::npos) << run.out;
    // Without a summary, rfind gives npos and substr throws, which also fails the test.
    const std::string last = run.out.substr(run.out.rfind("summary:"));
    // 58 is the length of the expected text, so these five counts must match exactly, from the
    // start of the line.
    EXPECT_EQ(last.substr(0, 58), "summary: occurrences=2 parts=1 items=1 triangles=2 wires=0") << last;
    EXPECT_NE(last.find(" pictures=1 lights=0 cameras=0\n"), std::string::npos) << last;
    EXPECT_NE(run.out.find(" unit=1 "), std::string::npos) << run.out;

    // Millimetres per number: Assimp gives Collada in metres and FBX in the file's centimetres.
    const std::pair<std::string, const char*> others[] = {
        {fixtures_.dae, " unit=1000 "}, {fixtures_.three_ds, " unit=1 "}, {fixtures_.fbx, " unit=10 "}};
    for (const auto& [path, unit] : others) {
        run = Run({"dump", path});
        EXPECT_EQ(run.status, 0) << path << "\n" << run.err;
        EXPECT_NE(run.out.find(" triangles=2 "), std::string::npos) << path << "\n" << run.out;
        // The spaces around each unit matter: a bare "unit=1" would also be found in "unit=10" and
        // "unit=1000".
        EXPECT_NE(run.out.find(unit), std::string::npos) << path << "\n" << run.out;
    }
}

TEST_F(HostRead, ReadsAndConvertsFilesWhoseNamesAreNotUtf8) {
    const std::string obj = WriteLatin1NamedObj(scratch_.string());
    THostRun run = Run({"probe", obj});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, obj + "\tOBJ\t0\n");
    run = Run({"dump", obj});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" triangles=2 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" pictures=1 "), std::string::npos) << "the MTL's texture\n" << run.out;

    // Written under a Latin-1 name, its texture folder named after it, and read back as the next reader
    // finds the files: by the bytes the model files hold.
    const std::string folder = (scratch_ / "d\xE9").string();
    // The byte F6 alone is ö in Latin-1 but invalid in UTF-8. A hex escape takes in every hex
    // digit after it, so the character that follows must not be one; here it is a dot.
    const std::string out_obj = folder + "/s\xF6.obj";
    run = Run({"convert", obj, out_obj, "--texture-folder", "@"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The line breaks on both sides make this the whole line, so a name re-encoded as UTF-8 or
    // escaped would not match.
    EXPECT_NE(ReadFileBytes(out_obj).find("\nmtllib s\xF6.mtl\n"), std::string::npos)
        << ReadFileBytes(out_obj);
    const std::string mtl = ReadFileBytes(folder + "/s\xF6.mtl");
    // The folder argument "@" became the output's own name without its extension.
    EXPECT_NE(mtl.find("\nmap_Kd s\xF6/"), std::string::npos) << mtl;
    const std::string out_fbx = folder + "/s\xF6.fbx";
    run = Run({"convert", obj, out_fbx});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& written : {out_obj, out_fbx}) {
        run = Run({"dump", written});
        EXPECT_EQ(run.status, 0) << written << "\n" << run.err;
        EXPECT_NE(run.out.find(" triangles=2 "), std::string::npos) << written << "\n" << run.out;
        // The picture count shows that the texture was found again through the name stored in the
        // written file, not just that the geometry was read.
        EXPECT_NE(run.out.find(" pictures=1 "), std::string::npos) << written << "\n" << run.out;
    }
}

TEST_F(HostRead, DumpFailsWithoutReaderOnErrorAndWithoutModule) {
    THostRun run = Run({"dump", fixtures_.old_fbx});
    // Probing names a reader for this file but with a failing code, and dump treats that as having
    // none.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("no reader accepts"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());

    const std::string missing = (scratch_ / "missing.obj").string();
    run = Run({"dump", missing});
    EXPECT_EQ(run.status, 3);
    // A missing file gives the same status as an unaccepted one, so the message is what tells the
    // two apart.
    EXPECT_NE(run.err.find("error: Unable to open file \"" + missing + "\"."), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());

    EXPECT_EQ(Run({"dump"}).status, 1);
    // Dump takes exactly one file, while probe takes several.
    EXPECT_EQ(Run({"dump", fixtures_.obj, fixtures_.dae}).status, 1);
    // The fixture is readable, so status 2 can come only from the module.
    EXPECT_EQ(Run({"--module", "/nonexistent/libjx.so", "dump", fixtures_.obj}).status, 2);
    EXPECT_EQ(Run({"--module", "/nonexistent/libjx.so", "probe", fixtures_.obj}).status, 2);
    // This library does load; it is refused for lacking an expected export, which the message must
    // name.
    run = Run({"--module", JX_OTHER_LIBRARY, "probe", fixtures_.obj});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("does not export AssimpObjstepLoadFunctions"), std::string::npos) << run.err;
}

} // namespace
