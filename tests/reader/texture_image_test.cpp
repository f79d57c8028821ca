// Texture paths to pictures: cache, embedded textures, files beside the model, 3DS names, refusals.
#include "reader/texture_image.h"

#include "host/jx_global_data.h"
#include "tests/reader/texture_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plain copies of one picture's fields. bytes is copied with its length, so zero bytes inside an
// image survive, and the copy stays usable after Forget has reset the kernel.
struct TPictureSeen {
    int code = 0;
    std::string bytes;
    int width = 0;
    int height = 0;
    std::u16string name;
};

// index must name an existing entry, because the picture is dereferenced unchecked. A picture
// without a name yields an empty string, so name can be compared without a null test.
TPictureSeen PictureAt(int index) {
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(index, picture);
    TPictureSeen seen{
        picture->code,
        std::string(reinterpret_cast<const char*>(picture->bytes.Data()), picture->bytes.Count()),
        picture->width, picture->height, picture->GetName() ? picture->GetName() : u""};
    return seen;
}

// An empty result means that the decoder refused the file. Without this check two refused files
// would compare as equal pixels, and a conversion test would pass on nothing.
std::vector<std::uint8_t> Pixels(std::string_view file) {
    std::vector<std::uint8_t> pixels = DecodedPixels(file);
    EXPECT_FALSE(pixels.empty());
    return pixels;
}

// index_, cache_ and candidates_ live as long as the test, so a second load sees what the first
// one left. Tests that need independent loads call Forget in between; tests of caching and of
// remembered scans leave it out on purpose.
class TextureImageTest : public TTextureTest {
protected:
    int Load(const char* path, bool is3ds = false) { return LoadFrom(scene_, path, is3ds); }
    int LoadFrom(const TTestScene& scene, const char* path, bool is3ds = false) {
        aiString texture_path(path);
        return LoadTextureImage(texture_path, index_, cache_, scene.Scene(), ModelDirectory(), candidates_,
                                is3ds);
    }

    // The one picture that a successful load made.
    TPictureSeen Loaded(int status) {
        EXPECT_EQ(status, kTextureLoaded);
        EXPECT_EQ(gJxGlobalData->pictures.Count(), 1u);
        // The checks above do not end the test, so a failed load still gets here. Returning an
        // empty picture keeps PictureAt away from an invalid index.
        if (status != kTextureLoaded || index_ < 0)
            return {};
        return PictureAt(index_);
    }

    // A failure leaves no picture, no cache entry and no index.
    void ExpectNotLoaded(int status) {
        EXPECT_EQ(status, kTextureNotLoaded);
        // The load has to write -1 itself: index_ starts at -7, and after an earlier success it
        // still holds that picture's index.
        EXPECT_EQ(index_, -1);
        EXPECT_EQ(gJxGlobalData->pictures.Count(), 0u);
        EXPECT_TRUE(cache_.empty());
    }

    // The cache holds indices into the kernel's picture list, so both must go together; a kept
    // entry would point at a picture that is gone. Clearing candidates_ makes the next 3DS load
    // scan the folder again. index_ is left alone, as each load sets it.
    void Forget() {
        JxKernelReset();
        cache_.clear();
        candidates_.clear();
    }

    // A fresh load of path gives expected's bytes, or nothing when expected is null.
    void ExpectLookup(const char* path, const std::string* expected) {
        // The trace names the path in a failure message, since the callers run this in a loop over
        // their tables.
        SCOPED_TRACE(path);
        Forget();
        if (expected != nullptr)
            EXPECT_EQ(Loaded(Load(path)).bytes, *expected);
        else
            ExpectNotLoaded(Load(path));
    }

    // No test here adds a texture to this scene. Loads through it can therefore not be answered by
    // an embedded texture, and tests of those build a scene of their own.
    TTestScene scene_;
    // Neither a valid index nor the -1 of a failure, so a load that forgets to set it is noticed.
    int index_ = -7;
    TTextureCache cache_;
    TTextureCandidates candidates_;
};

TEST_F(TextureImageTest, FindsAForeignAbsolutePathBesideTheModelByItsFileName) {
    std::string png = SmallImage(TImageKind::kPng);
    WriteModelFile("wood.png", png);
    TPictureSeen picture = Loaded(Load("C:\\other\\wood.png"));
    EXPECT_EQ(picture.code, kJxPicturePng);
    EXPECT_EQ(picture.bytes, png);
    EXPECT_EQ(picture.name, u"C:\\other\\wood.png");
    // The key is the whole reference as the model gives it, not the path of the file that was
    // found.
    EXPECT_EQ(cache_.at("C:\\other\\wood.png"), index_);
}

TEST_F(TextureImageTest, AnswersARepeatedPathFromTheCache) {
    WriteModelFile("wood.png", SmallImage(TImageKind::kPng));
    ASSERT_EQ(Load("wood.png"), kTextureLoaded);
    int first = index_;
    // With the file gone, a second load can succeed only from the cache. An unchanged index and a
    // count of one show that no second picture was made.
    std::filesystem::remove(folder_.Sub("wood.png"));
    ASSERT_EQ(Load("wood.png"), kTextureLoaded);
    EXPECT_EQ(index_, first);
    EXPECT_EQ(gJxGlobalData->pictures.Count(), 1u);
}

TEST_F(TextureImageTest, SelectsEmbeddedTexturesByNumberOrFileName) {
    const std::string images[3] = {SmallImage(TImageKind::kPng, 1), SmallImage(TImageKind::kPng, 2),
                                   SmallImage(TImageKind::kPng, 3)};
    TTestScene scene;
    scene.AddCompressedTexture(images[0], "png", "a.png");
    scene.AddCompressedTexture(images[1], "png", "C:/x/tex/b.png");
    scene.AddCompressedTexture(images[2], "png", "c.png");
    // Names that go on to the files find these.
    const std::string file = SmallImage(TImageKind::kPng, 4);
    for (const char* name : {"*3", "*-2", "*99999999999999999999"})
        WriteModelFile(name, file);

    struct TCase {
        const char* path;
        const std::string* expected;
    };
    // With three textures, "*2" is the last valid number. "*3" is one past the end, "*-2" is
    // negative and the twenty nines exceed 64 bits, so these three are looked up as file names.
    // "*x" and the empty path give texture 0. The remaining rows match on the stored file name,
    // even where the folders differ, as "../b.png" does with "C:/x/tex/b.png".
    const TCase cases[] = {
        {"*2", &images[2]},
        {"*3", &file},
        {"*-2", &file},
        {"*99999999999999999999", &file},
        {"*x", &images[0]},
        {"", &images[0]},
        {"tex/b.png", &images[1]},
        {"./a.png", &images[0]},
        {"../b.png", &images[1]},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.path);
        // Needed in each round: Loaded expects exactly one picture, and a cached path would skip
        // the lookup under test. The scene is not touched by it and serves all rows.
        Forget();
        EXPECT_EQ(Loaded(LoadFrom(scene, row.path)).bytes, *row.expected);
    }
    // The prefix is a whole token: ".hidden.png" is a name, not "./" and "hidden.png".
    TTestScene hidden;
    hidden.AddCompressedTexture(images[0], "png", "hidden.png");
    Forget();
    ExpectNotLoaded(LoadFrom(hidden, ".hidden.png"));
}

TEST_F(TextureImageTest, PassesKnownImagesThroughAndConvertsTheRest) {
    struct TCase {
        const char* name;
        std::string file;
        int code;
        bool converted;
    };
    // Bytes pass through unchanged only when extension and content agree on PNG, JPEG or BMP, with
    // .png and .jpg taken in any case. The extension .jpeg is not among those, so f.jpeg is
    // converted to PNG although c.JpG with the same bytes is kept.
    const TCase cases[] = {
        {"a.png", SmallImage(TImageKind::kPng), kJxPicturePng, false},
        {"b.PNG", SmallImage(TImageKind::kPng), kJxPicturePng, false},
        {"c.JpG", SmallImage(TImageKind::kJpeg), kJxPictureJpeg, false},
        {"d.bmp", SmallImage(TImageKind::kBmp), kJxPictureBmp, false},
        {"e.tga", SmallImage(TImageKind::kTga), kJxPicturePng, true},
        {"f.jpeg", SmallImage(TImageKind::kJpeg), kJxPicturePng, true},
        {"g.dds", Dxt1DdsFile(), kJxPicturePng, true},
        // A JPEG named .png is decoded by its content.
        {"h.png", SmallImage(TImageKind::kJpeg), kJxPicturePng, true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Forget();
        WriteModelFile(row.name, row.file);
        TPictureSeen picture = Loaded(Load(row.name));
        EXPECT_EQ(picture.code, row.code);
        // A converted file is encoded anew, so its bytes differ from the source and only the
        // decoded pixels can be compared. PNG is lossless, so this holds for JPEG sources too.
        if (row.converted)
            EXPECT_EQ(Pixels(picture.bytes), Pixels(row.file));
        else
            EXPECT_EQ(picture.bytes, row.file);
    }
}

TEST_F(TextureImageTest, TriesANameWithoutExtensionWithPngAppended) {
    std::string png = SmallImage(TImageKind::kPng);
    WriteModelFile("x.png", png);
    TPictureSeen picture = Loaded(Load("x"));
    EXPECT_EQ(picture.code, kJxPicturePng);
    EXPECT_EQ(picture.bytes, png);
    EXPECT_EQ(picture.name, u"x");

    // A name of a file of its own is decoded, whatever that file holds.
    Forget();
    // Without an extension nothing marks the file as a BMP to pass through, so it is stored as
    // PNG, whereas d.bmp with the same bytes above stays a BMP.
    std::string bmp = SmallImage(TImageKind::kBmp);
    WriteModelFile("plain", bmp);
    picture = Loaded(Load("plain"));
    EXPECT_EQ(picture.code, kJxPicturePng);
    EXPECT_EQ(Pixels(picture.bytes), Pixels(bmp));

    Forget();
    WriteModelFile("readme", "not an image\n");
    ExpectNotLoaded(Load("readme"));
    Forget();
    // Neither route accepts text: "readme" goes to the decoder for want of an extension, and
    // "notes.png" shows that a known extension does not replace the check of the content.
    WriteModelFile("notes.png", "not an image\n");
    ExpectNotLoaded(Load("notes.png"));
}

TEST_F(TextureImageTest, TakesEmbeddedCompressedTexturesByHint) {
    const std::string jpeg = SmallImage(TImageKind::kJpeg);
    const std::string png = SmallImage(TImageKind::kPng);
    struct TCase {
        const char* hint;
        std::string bytes;
        int code;
        bool converted;
    };
    // The hint plays the part of the file extension: "jpg" and "PNG" keep matching bytes as they
    // are, while "jpeg", "jpe" and an empty hint lead to decoding and a new PNG.
    const TCase cases[] = {
        {"jpg", jpeg, kJxPictureJpeg, false},
        {"PNG", png, kJxPicturePng, false},
        {"tga", SmallImage(TImageKind::kTga), kJxPicturePng, true},
        {"jpeg", jpeg, kJxPicturePng, true},
        {"", jpeg, kJxPicturePng, true},
        {"jpe", jpeg, kJxPicturePng, true},
        // The hint alone does not make PNG bytes a JPEG.
        {"jpg", png, kJxPicturePng, true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.hint);
        Forget();
        // A new scene for each row, so that "*0" names this row's texture.
        TTestScene scene;
        scene.AddCompressedTexture(row.bytes, row.hint, "t");
        TPictureSeen picture = Loaded(LoadFrom(scene, "*0"));
        EXPECT_EQ(picture.code, row.code);
        if (row.converted)
            EXPECT_EQ(Pixels(picture.bytes), Pixels(row.bytes));
        else
            EXPECT_EQ(picture.bytes, row.bytes);
    }
    Forget();
    TTestScene text;
    text.AddCompressedTexture("not an image", "jpeg", "t");
    ExpectNotLoaded(LoadFrom(text, "*0"));
}

TEST_F(TextureImageTest, TurnsRawTexelsIntoRgbaPixels) {
    TTestScene scene;
    scene.AddRawTexture(1, 1, {aiTexel{1, 2, 3, 4}});
    TPictureSeen picture = Loaded(LoadFrom(scene, "*0"));
    EXPECT_EQ(picture.code, kJxPictureRgba);
    // aiTexel stores blue, green, red, alpha, so {1, 2, 3, 4} has red 3, green 2, blue 1 and alpha
    // 4, which in RGBA order is 3, 2, 1, 4.
    EXPECT_EQ(picture.bytes, std::string("\x03\x02\x01\x04", 4));
    EXPECT_EQ(picture.width, 1);
    EXPECT_EQ(picture.height, 1);

    // 2^16 x 2^16 texels need 2^34 bytes: refused before a texel is read.
    Forget();
    TTestScene huge;
    huge.AddRawTexture(1, 1, {aiTexel{1, 2, 3, 4}});
    // Only the declared size grows; the texture still owns a single texel, so any read by that
    // size would run past it. In 32-bit arithmetic 2^34 wraps to 0 and would look harmless, so the
    // size has to be computed in a wider type or checked first.
    huge.Scene().mTextures[0]->mWidth = 1u << 16;
    huge.Scene().mTextures[0]->mHeight = 1u << 16;
    ExpectNotLoaded(LoadFrom(huge, "*0"));
}

TEST_F(TextureImageTest, Maps3dsShortNamesToFilesBesideTheModel) {
    std::string jpeg = SmallImage(TImageKind::kJpeg);
    WriteModelFile("Longtexture.jpg", jpeg);
    // The first is an 8.3 name, its stem cut to eight characters. The second is cut at twelve
    // characters: the eleven of the stem and the dot, with the extension lost.
    for (const char* path : {"LONGTEXT.JPG", "LONGTEXTURE."}) {
        SCOPED_TRACE(path);
        Forget();
        TPictureSeen picture = Loaded(Load(path, true));
        EXPECT_EQ(picture.code, kJxPictureJpeg);
        EXPECT_EQ(picture.bytes, jpeg);
        // Cached and named under the file it was replaced by.
        EXPECT_EQ(picture.name, u"Longtexture.jpg");
        EXPECT_EQ(cache_.count("Longtexture.jpg"), 1u);
    }
    Forget();
    // The numbered alias is not resolved: "~1" is compared as ordinary characters, and no file
    // name here contains them.
    ExpectNotLoaded(Load("LONGTE~1.JPG", true));

    Forget();
    std::string png = SmallImage(TImageKind::kPng);
    WriteModelFile("test.png", png);
    TPictureSeen picture = Loaded(Load("TEST.PNG", true));
    EXPECT_EQ(picture.bytes, png);
    EXPECT_EQ(picture.name, u"test.png");
}

TEST_F(TextureImageTest, PrefersThe3dsCandidateFirstInByteOrder) {
    const std::string beside = SmallImage(TImageKind::kJpeg, 1);
    const std::string in_textures = SmallImage(TImageKind::kJpeg, 2);
    // "Long..." sorts before "textures/...", "zeta..." after it.
    WriteModelFile("Longtexture.jpg", beside);
    WriteModelFile("textures/Longtexture.jpg", in_textures);
    WriteModelFile("zeta.jpg", beside);
    WriteModelFile("textures/zeta.jpg", in_textures);
    EXPECT_EQ(Loaded(Load("LONGTEXT.JPG", true)).bytes, beside);
    Forget();
    // A file zeta.jpg lies right beside the model, yet "textures/zeta.jpg" wins, as 't' sorts
    // before 'z'. So the candidate list decides before any direct lookup of the name, which would
    // have found the nearer file.
    TPictureSeen picture = Loaded(Load("ZETA.JPG", true));
    EXPECT_EQ(picture.bytes, in_textures);
    EXPECT_EQ(picture.name, u"textures/zeta.jpg");
}

TEST_F(TextureImageTest, Scans3dsFolderWithoutImagesOnce) {
    WriteModelFile("notes.txt", "text");
    ExpectNotLoaded(Load("LONGTEXT.JPG", true));
    // A list with one empty name means "scanned, no images found", which sets it apart from the
    // empty list of a folder not scanned yet. notes.txt does not count as an image.
    EXPECT_EQ(candidates_, TTextureCandidates{""});
    // A file that appears later is not seen by the same file's conversion.
    WriteModelFile("Longtexture.jpg", SmallImage(TImageKind::kJpeg));
    ExpectNotLoaded(Load("LONGTEXT.JPG", true));
    EXPECT_EQ(candidates_, TTextureCandidates{""});
}

TEST(MatchTextureName, MatchesTheShortFormsOf3dsNames) {
    struct TCase {
        const char* path;
        const char* candidate;
        bool matches;
    };
    // A path longer than twelve characters never matches here, not even its own name:
    // "abc.verylongext" fails against itself, while "abc.verylong", with exactly twelve, matches
    // it. An empty candidate matches nothing, so the marker of a folder without images cannot be
    // taken for a file.
    const TCase cases[] = {
        {"Wallpaper_Bl", "Wallpaper_Blue.jpg", true},
        {"WALLPAPE.JPG", "Wallpaper_Blue.jpg", true},
        {"wallpaper_blue.jpg", "Wallpaper_Blue.jpg", false}, // longer than 12
        {"LONGTE~1.JPG", "Longtexture.jpg", false},
        {"TEST.PNG", "textures/test.png", true},
        {"README", "README", true},
        {"", "", false},
        {"x", "", false},
        {"abc.verylongext", "abc.verylongext", false},
        {"abc.verylong", "abc.verylongext", true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " / " + row.candidate);
        EXPECT_EQ(MatchTextureName(row.path, row.candidate), row.matches);
    }
}

TEST(ImageCodeFromExtension, KnowsTheDecodableKindsInAnyCase) {
    // A start value that no expected result uses, to show that a known extension sets code.
    int code = -5;
    EXPECT_EQ(ImageCodeFromExtension(code, ".TGA"), kImageCodeKnown);
    EXPECT_EQ(code, 13);
    EXPECT_EQ(ImageCodeFromExtension(code, ".dds"), kImageCodeKnown);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(ImageCodeFromExtension(code, ".jpeg"), kImageCodeUnknown);
    // An unknown extension leaves code as it was, here the 20 from ".dds". Callers must go by the
    // returned status, not by code.
    EXPECT_EQ(code, 20);
    EXPECT_EQ(ImageCodeFromExtension(code, "tga"), kImageCodeUnknown);
}

TEST_F(TextureImageTest, RefusesWhatIsNotABoundedRegularFile) {
    (void)folder_.Sub("sub", true);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // load must turn it down without waiting, which the time check below confirms.
    ASSERT_EQ(mkfifo(folder_.Sub("x.png").c_str(), 0600), 0);
    WriteModelFile("big.png", "");
    // Extends the empty file to one byte over the limit without writing data, so the test needs
    // hardly any disk space and the refusal rests on the size.
    ASSERT_EQ(truncate(folder_.Sub("big.png").c_str(), static_cast<off_t>(kMaxTextureFileBytes + 1)), 0);
    // An empty path names the model's folder when the scene has no embedded texture.
    for (const char* path : {"", "sub/", "sub", "x.png", "big.png"}) {
        SCOPED_TRACE(path);
        Forget();
        auto start = std::chrono::steady_clock::now();
        // Starts as success, so a load that throws and never assigns it also fails
        // ExpectNotLoaded.
        int status = kTextureLoaded;
        EXPECT_NO_THROW(status = Load(path));
        ExpectNotLoaded(status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// Runs the test's body in another working directory.
class TWorkingDirectory {
public:
    // old_ is initialized before the body changes the directory, so it holds the previous one. The
    // working directory belongs to the whole process, and the destructor restores it even when an
    // assertion leaves the test early.
    explicit TWorkingDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~TWorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST_F(TextureImageTest, LooksRelativePathsUpBesideTheModelOnly) {
    TScratchDirectory elsewhere;
    WriteBytes(elsewhere.Sub("wood.png"), SmallImage(TImageKind::kPng, 1));
    WriteBytes(elsewhere.Sub("only_here.png"), SmallImage(TImageKind::kPng, 1));
    std::string beside = SmallImage(TImageKind::kPng, 2);
    WriteModelFile("wood.png", beside);
    // Declared after elsewhere and so destroyed before it: the process has left that folder by the
    // time elsewhere's destructor runs.
    TWorkingDirectory cwd(elsewhere.Path());
    // Both folders have a wood.png with different contents, so the bytes tell which one was read.
    EXPECT_EQ(Loaded(Load("wood.png")).bytes, beside);
    Forget();
    ExpectNotLoaded(Load("only_here.png"));
    // An absolute path is still read where it points.
    Forget();
    EXPECT_EQ(Loaded(Load(elsewhere.Sub("wood.png").c_str())).bytes, SmallImage(TImageKind::kPng, 1));
}

TEST_F(TextureImageTest, FindsNamesWhoseCaseDiffersFromTheFiles) {
    const std::string wood = SmallImage(TImageKind::kPng, 1);
    const std::string tex_wood = SmallImage(TImageKind::kPng, 2);
    const std::string checker = SmallImage(TImageKind::kPng, 3);
    WriteModelFile("wood.png", wood);
    WriteModelFile("tex/wood.png", tex_wood);
    WriteModelFile("tex/checker.png", checker);
    // Folder and file parts are both matched without regard to case, and backslashes separate
    // folders. The last row uses a file as if it were a folder, which must end in a refusal. The
    // table presumes a file system that tells case apart, as otherwise the exact name would
    // already be found.
    const std::pair<const char*, const std::string*> cases[] = {
        {"WOOD.PNG", &wood},
        {"tex/WOOD.PNG", &tex_wood},
        {"TEX\\CHECKER.PNG", &checker},
        {".\\Tex\\Checker.PNG", &checker},
        {"tex/WOOD.PNG/x", nullptr},
    };
    for (const auto& [path, expected] : cases)
        ExpectLookup(path, expected);
}

// Names that differ only in case are made in an order that is neither byte order nor its reverse, so
// that the directory's own order does not decide.
TEST_F(TextureImageTest, OfSeveralCaseMatchesTakesTheFirstInByteOrder) {
    const std::string images[4] = {SmallImage(TImageKind::kPng, 1), SmallImage(TImageKind::kPng, 2),
                                   SmallImage(TImageKind::kPng, 3), SmallImage(TImageKind::kPng, 4)};
    WriteModelFile("Wood.png", images[0]);
    WriteModelFile("WOOD.png", images[1]);
    WriteModelFile("wood.png", images[2]);
    WriteModelFile("Tex/a.png", images[0]);
    WriteModelFile("TEX/a.png", images[3]);
    WriteModelFile("tex/a.png", images[2]);
    WriteModelFile("Tex/b.png", images[0]);
    // Upper-case letters sort before lower-case ones, so WOOD.png comes before Wood.png and
    // wood.png, and TEX before Tex and tex. No reference is spelled like an existing file, or the
    // exact name would win.
    const std::pair<const char*, const std::string*> cases[] = {
        {"wOOD.PNG", &images[1]},
        {"tEX/A.PNG", &images[3]},
        // The folder matched first has no such file; the others are not tried.
        {"tEx/B.PNG", nullptr},
    };
    for (const auto& [path, expected] : cases)
        ExpectLookup(path, expected);
}

TEST_F(TextureImageTest, TriesTheReferencesOwnBytesThenWithoutTrailingBlanksThenAsDetectedText) {
    std::string images[6];
    for (int i = 0; i < 6; ++i)
        images[i] = SmallImage(TImageKind::kPng, static_cast<std::uint8_t>(i));
    WriteModelFile("\xE9x.png", images[0]); // Latin-1, beside its UTF-8 namesake
    WriteModelFile("\xC3\xA9x.png", images[1]);
    WriteModelFile("\xC3\xA9y.png", images[2]); // a Latin-1 reference to a renamed file
    WriteModelFile("wood.png", images[3]);
    WriteModelFile("leaf.png ", images[4]); // a name with its blank, beside one without
    WriteModelFile("leaf.png", images[5]);
    struct TCase {
        const char* path;
        const std::string* expected;
    };
    // "\xE9y.png" has no file of those bytes, so it is read as Latin-1 and found under its UTF-8
    // name. "leaf.png " exists with its blank and wins as it stands; "leaf.png  " does not exist,
    // and all its blanks go at once, giving "leaf.png" rather than the name with one blank.
    // "\xE9x.png " finds the Latin-1 file, as the stripped bytes are tried before the detected
    // text.
    const TCase cases[] = {
        {"\xE9x.png", &images[0]},     {"\xC3\xA9x.png", &images[1]},
        {"\xE9y.png", &images[2]},     {"wood.png  ", &images[3]},
        {"wood.png \t\r", &images[3]}, {"\xE9x.png ", &images[0]},
        {"leaf.png ", &images[4]},     {"leaf.png  ", &images[5]},
        {"  wood.png", nullptr}, // only trailing blanks are passed over
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.path);
        Forget();
        if (row.expected != nullptr)
            EXPECT_EQ(Loaded(Load(row.path)).bytes, *row.expected);
        else
            ExpectNotLoaded(Load(row.path));
    }
    // The cache and the picture's name keep the reference as the model gives it.
    Forget();
    ASSERT_EQ(Load("\xE9x.png "), kTextureLoaded);
    EXPECT_EQ(cache_.count("\xE9x.png "), 1u);
    // The name is text, so the byte E9 has become the character U+00E9, while the cache key keeps
    // the raw byte. Both keep the trailing blank that the lookup passed over.
    EXPECT_EQ(PictureAt(index_).name, u"\u00E9x.png ");
}

TEST_F(TextureImageTest, ReadsFromAModelFolderWhoseNameIsNotUtf8) {
    const std::string png = SmallImage(TImageKind::kPng);
    WriteModelFile("caf\xE9/t\xE9.png", png);
    aiString texture_path("t\xE9.png");
    // Called directly because LoadFrom passes the scratch folder itself as the model's folder. The
    // folder's bytes must reach the file system unchanged: written as UTF-8, they would name a
    // folder that does not exist.
    ASSERT_EQ(LoadTextureImage(texture_path, index_, cache_, scene_.Scene(), ModelDirectory() + "caf\xE9/",
                               candidates_, false),
              kTextureLoaded);
    EXPECT_EQ(PictureAt(index_).bytes, png);
    // 3DS short names are looked for in that folder too.
    Forget();
    aiString short_name("T\xE9.PNG");
    ASSERT_EQ(LoadTextureImage(short_name, index_, cache_, scene_.Scene(), ModelDirectory() + "caf\xE9/",
                               candidates_, true),
              kTextureLoaded);
    EXPECT_EQ(PictureAt(index_).bytes, png);
}

TEST_F(TextureImageTest, LeavesNothingWhenTheKernelRefusesThePicture) {
    WriteModelFile("wood.png", SmallImage(TImageKind::kPng));
    // Makes the next creation of a picture fail, after the file has been found. There is no Forget
    // before the second load, so its success shows that the failure was not cached.
    JxKernelFailNext(JxKernelFault::CreatePicture, 1);
    ExpectNotLoaded(Load("wood.png"));
    // Nothing of the failure is remembered.
    EXPECT_EQ(Loaded(Load("wood.png")).code, kJxPicturePng);
}

} // namespace
