// OBJ material libraries named after "mtllib:": the colons found, the bytes Assimp is shown, and the
// materials a read then loads.
#include "reader/obj_mtllib.h"

#include "base/format_codes.h"
#include "base/utf_codec.h"
#include "host/jx_global_data.h"
#include "reader/read_driver.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/reader/recording_host.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What Assimp's OBJ parser is shown of text.
std::string Presented(const std::string& text) {
    // Each offset overwrites one byte of a copy, so the result keeps the length of text and an
    // offset means the same place in both. For "mtllib:a" the one offset is 6 and the result is
    // "mtllib a".
    std::string shown = text;
    for (std::uint64_t offset : FindMtllibColons(text))
        shown[offset] = ' ';
    return shown;
}

// Each row is checked by itself first and then behind other lines. The second round shows that a
// statement is found by the line end before it and not only at offset 0.
TEST(MtllibScanner, BlanksTheColonsBetweenKeywordAndName) {
    struct Case {
        // A std::string because one row holds a zero byte, which would end a C string. That row
        // gives its length, 14, for the same reason: 2 bytes, then the 7 of "mtllib:" and the 5 of
        // "a.mtl".
        std::string text;
        std::string shown;
    };
    // The rows fix one rule: from the keyword to the first byte of the name, every colon becomes a
    // blank, and blanks and tabs stay. The name ends that run, so in "mtllib:C:\\models" the colon
    // at offset 6 goes and the one of the drive stays. The keyword must start the line, in lower
    // case, with a colon, blank or tab next.
    const std::vector<Case> cases = {
        {"mtllib:scene.mtl", "mtllib scene.mtl"},
        {"mtllib: scene.mtl", "mtllib  scene.mtl"},
        {"mtllib :scene.mtl", "mtllib  scene.mtl"},
        {"mtllib::scene.mtl", "mtllib  scene.mtl"},
        {"mtllib\t:\tscene.mtl", "mtllib\t \tscene.mtl"},
        {"mtllib:C:\\models\\scene.mtl", "mtllib C:\\models\\scene.mtl"},
        {"mtllib:", "mtllib "},
        {"v 0 0 0\r\nmtllib:scene.mtl\r\nusemtl red\r\n", "v 0 0 0\r\nmtllib scene.mtl\r\nusemtl red\r\n"},
        {"mtllib:a.mtl\fmtllib:b.mtl", "mtllib a.mtl\fmtllib b.mtl"},
        {std::string("x\0mtllib:a.mtl", 14), std::string("x\0mtllib a.mtl", 14)},
        // A continuation joins the next line to the statement, as the parser reads it.
        {"mtl\\\nlib:a.mtl", "mtl\\\nlib a.mtl"},
        {"mtllib\\\r\n:a.mtl", "mtllib\\\r\n a.mtl"},
        // Unchanged.
        {"mtllib scene.mtl", "mtllib scene.mtl"},
        {"mtllib C:\\models\\scene.mtl", "mtllib C:\\models\\scene.mtl"},
        {"mtllib a b.mtl", "mtllib a b.mtl"},
        {"mtllib a:b.mtl", "mtllib a:b.mtl"},
        {"mtllibx:scene.mtl", "mtllibx:scene.mtl"},
        {"mtl:scene.mtl", "mtl:scene.mtl"},
        {"usemtl:red", "usemtl:red"},
        {" mtllib:x", " mtllib:x"},
        {"g mtllib:x\nmtllib:y", "g mtllib:x\nmtllib y"},
        {"Mtllib:x", "Mtllib:x"},
        // The continued line is the face's, so "mtllib:" starts no statement there.
        {"f 1 2 3 \\\nmtllib:x.mtl\nmtllib:y.mtl", "f 1 2 3 \\\nmtllib:x.mtl\nmtllib y.mtl"},
        {"f 1 2 3 \\\r\nmtllib:x.mtl", "f 1 2 3 \\\r\nmtllib:x.mtl"},
        // A backslash that continues nothing is an ordinary byte.
        {"\\mtllib:x\nmtllib:\\y", "\\mtllib:x\nmtllib \\y"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes line ends and zero bytes, so a failing row can be told from its
        // neighbours in the message.
        EXPECT_EQ(Presented(c.text), c.shown) << testing::PrintToString(c.text);
        EXPECT_EQ(Presented(c.text).size(), c.text.size());
        // After a line of any length and any end, so that what ends it falls at every place in a word.
        for (const std::string& end : std::vector<std::string>{"\n", "\r\n", "\f", std::string(1, '\0')}) {
            for (std::size_t length = 0; length < 18; ++length) {
                // With a one-byte end the row starts at offsets 2 to 19, with "\r\n" at 3 to 20.
                // The line holds no colon, so it must come back unchanged.
                const std::string line = std::string("v").append(length, ' ').append(end);
                EXPECT_EQ(Presented(line + c.text), line + c.shown) << testing::PrintToString(line + c.text);
            }
        }
    }
    // A continuation at every place in a word.
    for (std::size_t length = 0; length < 18; ++length) {
        // The face line is 10 to 27 bytes long, which moves the backslash from offset 8 to 25. If
        // it were missed at one of these places, the colon of "mtllib:x.mtl" would be blanked
        // although it belongs to the face.
        const std::string face = "f 1 2 3" + std::string(length, 'x') + " \\\n";
        EXPECT_EQ(Presented(face + "mtllib:x.mtl\nmtllib:y.mtl"), face + "mtllib:x.mtl\nmtllib y.mtl");
    }
}

// The scanner has to carry its state from one Feed to the next, and its offsets count from the
// first byte ever fed, not from the start of the current piece. Otherwise the lists could not
// equal that of the whole text.
TEST(MtllibScanner, FindsTheSameColonsWhateverPiecesTheBytesComeIn) {
    // Four colons count: two after the keyword that a continuation splits into "mtl" and "lib",
    // and two in the last line. The colon of "mtllib:no" does not, as its line continues the face.
    const std::string text = "# x\nmtl\\\r\nlib: :a.mtl\r\nf 1 2 \\\nmtllib:no\nmtllib::b.mtl";
    const std::vector<std::uint64_t> whole = FindMtllibColons(text);
    EXPECT_EQ(whole.size(), 4u);
    // Pieces of every length up to the keyword's and one more: a cut falls at every place in it.
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        TMtllibScanner scanner;
        // substr cuts the count at the end of the text, so the last piece may be shorter than the
        // others.
        for (std::size_t at = 0; at < text.size(); at += piece)
            scanner.Feed(std::string_view(text).substr(at, piece));
        EXPECT_EQ(scanner.Colons(), whole) << "pieces of " << piece;
    }
}

// The helpers go through the C callbacks of aiFileIO and aiFile, the same way in that Assimp has,
// so the tests see the bytes that the parser would get.
class MtllibFiles : public ReaderKernelTest {
protected:
    aiFile* Open(TImportFileSystem& files, const std::string& name, const char* mode = "rb") {
        aiFileIO* io = files.FileIO();
        return io->OpenProc(io, name.c_str(), mode);
    }
    static void Close(TImportFileSystem& files, aiFile* file) {
        files.FileIO()->CloseProc(files.FileIO(), file);
    }

    // ReadProc returns whole elements and not bytes, hence the product with size when the buffer
    // is cut. The '?' filling makes a byte that is counted but never written show up in a
    // comparison.
    static std::string Read(aiFile* file, size_t size, size_t count) {
        std::string bytes(size * count, '?');
        size_t got = file->ReadProc(file, bytes.data(), size, count);
        bytes.resize(got * size);
        return bytes;
    }

    TScratchDirectory scratch_;
};

TEST_F(MtllibFiles, ModelReadsShowTheColonsAsBlanksInEveryRange) {
    // The text is 63 bytes long. The first statement starts at offset 16 with colons at 22 and 23,
    // the second at 44 with a colon at 50. The ranges read below are chosen around these places.
    const std::string text = "# made by hand\r\nmtllib::scene.mtl\r\nv 0 0 0\r\nmtllib: other.mtl\r\n";
    const std::string shown = Presented(text);
    // If nothing were blanked, the comparisons below would hold for a plain read too and prove
    // nothing.
    ASSERT_NE(shown, text);
    const std::string path = scratch_.Sub("model.obj");
    WriteBytes(path, text);
    std::vector<std::uint64_t> colons;
    ASSERT_EQ(ScanMtllibColons(path.c_str(), colons), kScanDone);
    EXPECT_EQ(colons, FindMtllibColons(text));
    TImportFileSystem files(path, colons);

    aiFile* file = Open(files, path);
    ASSERT_NE(file, nullptr);
    // A blank replaces a colon byte for byte, so the size reported is that of the file on disk.
    EXPECT_EQ(file->FileSizeProc(file), text.size());
    // Ten bytes more than the file has are asked for. The read stops at the end, and the position
    // stays there.
    EXPECT_EQ(Read(file, 1, text.size() + 10), shown);
    EXPECT_EQ(file->TellProc(file), text.size());
    for (size_t piece : {size_t{1}, size_t{7}}) {
        ASSERT_EQ(file->SeekProc(file, 0, aiOrigin_SET), aiReturn_SUCCESS);
        std::string joined;
        // An empty read marks the end of the file. Pieces of one byte put each colon in a read of
        // its own; in pieces of seven the fourth read covers offsets 21 to 27 and has two colons
        // inside it.
        for (std::string got; !(got = Read(file, 1, piece)).empty();)
            joined += got;
        EXPECT_EQ(joined, shown) << "pieces of " << piece;
    }
    // Elements of seven bytes: whole ones only.
    ASSERT_EQ(file->SeekProc(file, 0, aiOrigin_SET), aiReturn_SUCCESS);
    EXPECT_EQ(Read(file, 7, 100), shown.substr(0, shown.size() / 7 * 7));
    // Seeks from each origin, a backward one handed over as Assimp does.
    ASSERT_EQ(file->SeekProc(file, 17, aiOrigin_SET), aiReturn_SUCCESS);
    // Offsets 17 to 25 include the colons at 22 and 23, so blanks must follow the position in the
    // file and not the start of the read.
    EXPECT_EQ(Read(file, 1, 9), shown.substr(17, 9));
    // The position is 26 after the last read, and -10 wrapped into a size_t must still take it
    // back to 16.
    ASSERT_EQ(file->SeekProc(file, static_cast<size_t>(-10), aiOrigin_CUR), aiReturn_SUCCESS);
    EXPECT_EQ(Read(file, 1, 5), shown.substr(16, 5));
    ASSERT_EQ(file->SeekProc(file, static_cast<size_t>(-12), aiOrigin_END), aiReturn_SUCCESS);
    // Twelve bytes from the end is offset 51, just after the last colon, so this read contains no
    // blanked byte.
    EXPECT_EQ(Read(file, 1, 12), shown.substr(shown.size() - 12));
    EXPECT_EQ(file->WriteProc(file, "x", 1, 1), 0u);
    Close(files, file);

    // The vector still holds three colons from the first scan. A count of three shows that a scan
    // replaces what it is given; adding to it would make six.
    ASSERT_EQ(ScanMtllibColons(path.c_str(), colons), kScanDone);
    EXPECT_EQ(colons.size(), 3u) << "the file itself is unchanged";
}

TEST_F(MtllibFiles, OtherNamesOpenAsTheyAreAndNothingOpensForWriting) {
    const std::string model = scratch_.Sub("model.obj");
    const std::string library = scratch_.Sub("scene.mtl");
    WriteBytes(model, "mtllib:scene.mtl\n");
    WriteBytes(library, "newmtl a:b\n");
    // The colons belong to one name, the path given here. A file opened under any other name is
    // read as it stands on disk.
    TImportFileSystem files(model, FindMtllibColons("mtllib:scene.mtl\n"));

    aiFile* file = Open(files, library);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Read(file, 1, 100), "newmtl a:b\n");
    Close(files, file);
    // The model by another spelling of its path is another file to the callbacks, as to Assimp.
    file = Open(files, scratch_.Path() + "//model.obj");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Read(file, 1, 100), "mtllib:scene.mtl\n");
    Close(files, file);

    // The library exists, so a null result comes from the mode and not from a missing file.
    for (const char* mode : {"wb", "ab", "r+b"})
        EXPECT_EQ(Open(files, library, mode), nullptr) << mode;
    EXPECT_EQ(Open(files, scratch_.Sub("missing.mtl")), nullptr);
    EXPECT_EQ(Open(files, scratch_.Path()), nullptr) << "a folder is no file";
}

// The whole read: each spelling of the statement loads the library's red material.
TEST_F(MtllibFiles, EverySpellingOfTheStatementLoadsTheMaterials) {
    gIoAndProgress = TRecordingHost::Record();
    WriteBytes(scratch_.Sub("scene.mtl"), "newmtl red\r\nKd 1 0 0\r\n");
    // The colour red is defined in scene.mtl alone, so it can reach the kernel only if the
    // statement was understood and the library found.
    const std::string body = "\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nusemtl red\r\nf 1 2 3\r\n";
    struct Case {
        std::string statement;
        bool loads;
    };
    // The last row is no statement at all: the read must still succeed, but without the red
    // material.
    for (const Case& c : {Case{"mtllib scene.mtl", true}, Case{"mtllib:scene.mtl", true},
                          Case{"mtllib: scene.mtl", true}, Case{"mtllib :scene.mtl", true},
                          Case{"mtllib::scene.mtl", true}, Case{"mtllibx:scene.mtl", false}}) {
        // The colours checked below sit in global data. Red left over from an earlier row would
        // fail the last one and hide a failure in the others.
        JxKernelReset();
        // The literal is split because 'b' and 'e' are hexadecimal digits and would otherwise be
        // taken into the escape \xB6.
        const std::string path = scratch_.Sub("m\xC3\xB6"
                                              "bel.obj");
        WriteBytes(path, c.statement + body);
        JxInfoLoadFile record;
        record.path = JxSharedWString::FromWide(Utf8ToUtf16Lossy(path).c_str());
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        ASSERT_FALSE(ReadScene(0, record, *model, FormatObj).IsNull()) << c.statement;

        bool red = false;
        const JxTArray<float>& colors = gJxGlobalData->colors;
        // The table is flat, three numbers to a colour. Comparing i + 2 with the unsigned count
        // keeps an empty table from wrapping, as Count() - 2 would.
        for (std::uint32_t i = 0; i + 2 < colors.Count(); i += 3)
            red = red || (colors[i] == 1.0f && colors[i + 1] == 0.0f && colors[i + 2] == 0.0f);
        EXPECT_EQ(red, c.loads) << c.statement;
        model->Clear();
    }
}

} // namespace
