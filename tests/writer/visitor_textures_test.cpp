// The scene's textures: embedded, temporary and folder files, picture conversions, sharing, chains, failures.
#include "tests/writer/scene_build_support.h"

#include "base/charset.h"
#include "base/file_utils.h"
#include "base/image_decode.h"
#include "base/text_string.h"

#include <assimp/texture.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes begin with the JPEG start marker FF D8 and close with the end marker FF D9, with no
// real picture between them. That is enough because the tests expect JPEG data to be copied, not
// decoded. At 9 bytes it also fits the 16-byte limit set in WriteUnderSizeLimit.
const std::vector<std::uint8_t> kJpegBytes = {0xFF, 0xD8, 0xFF, 0xE0, 'j', 'p', 'g', 0xFF, 0xD9};

// Fixture for tests that put pictures into the kernel's global list, attach them to items of
// model_ and build a scene. Two numberings meet here: a file in the texture folder is named after
// the picture's index in the global list, while an embedded reference such as "*0" uses the
// texture's index in the scene. The two differ as soon as a picture is unused or fails.
class Textures : public SceneBuildTest {
protected:
    // One textured triangle item of the style in the part.
    static void AddTexturedItem(const JxCountedPtr<JxPartDefinition>& part, std::uint16_t style) {
        AddPolyBrep(
            part, u"item",
            MakeFaces(kSquarePoints, {{.corners = {0, 1, 2}, .styles = {style}, .channels = 1}}, kSquareUvs));
    }
    // Pictures up to index, so that the next one added gets it.
    static void FillPicturesUpTo(int index) {
        // The fillers belong to no item, so they shift the index of the next picture without
        // appearing among the scene's textures. When the list already holds index or more
        // pictures, nothing is added.
        while (static_cast<int>(gJxGlobalData->pictures.Count()) < index)
            AddPicture(3, kJpegBytes);
    }
    // A textured item of a new picture, in a part of its own; the picture's index.
    int AddPictureItem(int code, const std::vector<std::uint8_t>& bytes, int width = 0, int height = 0) {
        // The picture has to exist first, because the style refers to it by index.
        const int picture = AddPicture(code, bytes, width, height);
        AddTexturedItem(AddPart(model_), AddTexturedStyle(picture).style);
        return picture;
    }
    std::unique_ptr<aiScene> BuildWithFolder(const char* folder) {
        // The folder name is relative to the output directory: "tex" puts the files in
        // OutputDirectory() + "/tex/". It has to be set before the build that uses it.
        SetTextureFolder(folder);
        return Build({.texture_folder_output = true});
    }
    // Builds with files of at most 16 bytes and exits 0 when the longer texture left nothing behind.
    void WriteUnderSizeLimit() {
        // By default, exceeding the file size limit ends the process with SIGXFSZ. With the signal
        // ignored, the write fails with an error instead, and the writer's own failure handling
        // gets to run.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 16 bytes. The 9-byte JPEG fits; a PNG cannot, since its
        // signature and header chunk alone take 33 bytes. An unprivileged process cannot raise a
        // hard limit again, so this method must run in a process that is about to end.
        const rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
        const std::string folder = OutputDirectory() + "/tex/";
        // The PNG must have left no file, one warning and no scene texture, and the JPEG after it
        // must still be written whole.
        const bool ok = !std::filesystem::exists(folder + "0.png") && gRecorded.warnings.size() == 1 &&
                        scene->mNumTextures == 1 && FileBytesOf(folder + "1.jpg") == kJpegBytes;
        // The exit code is the only result the parent sees. _Exit runs no destructors and no exit
        // handlers, so the child does not tear down the fixture, whose directories on disk the
        // parent still uses.
        std::_Exit(ok ? 0 : 1);
    }
};

// Gives four bytes per pixel in RGBA order. A file that cannot be decoded gives an empty vector,
// which then fails the comparison with the expected pixels.
std::vector<std::uint8_t> DecodedPixels(const std::vector<std::uint8_t>& file) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(file.data(), static_cast<std::uint32_t>(file.size()), &width, &height, &pixels) !=
        kImageDecoded)
        return {};
    std::vector<std::uint8_t> result(pixels, pixels + 4 * width * height);
    // The decoder hands its buffer over to the caller, so it is released here once the pixels are
    // copied.
    std::free(pixels);
    return result;
}

// Sets the alpha of each pixel to 255 and keeps the colours: {10, 20, 30, 40} becomes {10, 20, 30,
// 255}. This is the expected result for pictures converted without their alpha. The parameter is a
// copy, so the shared constant passed in stays as it is.
std::vector<std::uint8_t> Opaque(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return rgba;
}

// Drops the fourth byte of each pixel, so the 16 bytes of a 2x2 picture become 12. The input
// length must be a multiple of 4, or the loop reads past the end.
std::vector<std::uint8_t> RgbOf(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

TEST_F(Textures, EmbeddedTexturesAreReferencedByIndexAndWriteNothing) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    AddPictureItem(2, png);
    AddPictureItem(3, kJpegBytes);
    // With this switched off, the textures stay inside the scene and are named "*" plus their
    // index there.
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumTextures, 2u);
    const aiTexture& first = *scene->mTextures[0];
    EXPECT_STREQ(first.mFilename.C_Str(), "*0");
    EXPECT_STREQ(first.achFormatHint, "png");
    // In assimp a height of 0 marks a compressed texture, whose data is a whole image file and
    // whose mWidth is the size in bytes.
    EXPECT_EQ(first.mHeight, 0u);
    EXPECT_EQ(TextureBytes(first), png);
    const aiTexture& second = *scene->mTextures[1];
    EXPECT_STREQ(second.mFilename.C_Str(), "*1");
    EXPECT_STREQ(second.achFormatHint, "jpg");
    EXPECT_EQ(TextureBytes(second), kJpegBytes);
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_DIFFUSE), "*1");
    EXPECT_TRUE(ListDirectory(OutputDirectory()).empty());
    EXPECT_TRUE(ListDirectory(TemporaryDirectory()).empty());
}

TEST_F(Textures, TemporaryFilesHoldExactlyTheirBytes) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    AddPictureItem(2, png);
    AddPictureItem(3, kJpegBytes);
    // No folder and no change to exportTextureFiles: this build writes its textures to temporary
    // files.
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumTextures, 2u);
    const std::string prefix = TemporaryDirectory() + "/texture";
    const std::vector<std::uint8_t>* expected[] = {&png, &kJpegBytes};
    for (unsigned i = 0; i < 2; ++i) {
        const std::string name = scene->mTextures[i]->mFilename.C_Str();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(i == 0 ? ".png" : ".jpg")) << name;
        EXPECT_EQ(FileBytesOf(name), *expected[i]);
        struct stat status = {};
        // lstat does not follow a symbolic link, so the mode checked is that of the name itself.
        // 0600 means that only the owner may read or write the file.
        ASSERT_EQ(lstat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(TextureFileOf(MaterialOf(*scene, i), aiTextureType_DIFFUSE), name);
    }
    EXPECT_TRUE(ListDirectory(OutputDirectory()).empty());
}

TEST_F(Textures, FolderFilesGoBesideTheOutput) {
    // Seven unused pictures take indices 0 to 6. The file is therefore called 7.jpg although its
    // texture is the first in the scene, which shows that the name follows the picture.
    FillPicturesUpTo(7);
    AddPictureItem(3, kJpegBytes);
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

    ASSERT_EQ(scene->mNumTextures, 1u);
    // The scene holds the path relative to the output directory, not the full path at which the
    // file is found below.
    EXPECT_STREQ(scene->mTextures[0]->mFilename.C_Str(), "tex/7.jpg");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "tex/7.jpg");
    EXPECT_EQ(FileBytesOf(OutputDirectory() + "/tex/7.jpg"), kJpegBytes);

    // Without textures no folder is made.
    model_ = TestModel();
    AddPolyBrep(AddPart(model_), u"plain", MakeSimpleTriangles(kSquarePoints, {0, 1, 2}));
    // A new folder name is needed, since "tex" already exists from the first build and would hide
    // the result.
    scene = BuildWithFolder("other");
    EXPECT_EQ(scene->mNumTextures, 0u);
    EXPECT_FALSE(std::filesystem::exists(OutputDirectory() + "/other"));
}

TEST_F(Textures, PicturesAreKeptOrConvertedToPng) {
    struct TCase {
        const char* label;
        int code;
        std::vector<std::uint8_t> bytes;
        int width;
        int height;
        const char* reference;
        // Pixels of the written PNG; empty: the bytes are kept as they are.
        std::vector<std::uint8_t> pixels;
        int png_color_type; // 6 RGBA, 2 RGB
    };
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    // A width and height of 0 go with formats that carry their own size; raw pixels need theirs
    // given. BMP and raw RGB are expected to come out opaque, yet they differ in the file: the BMP
    // becomes an RGBA PNG, the raw RGB an RGB one.
    const TCase cases[] = {
        {"JPEG", 3, kJpegBytes, 0, 0, "tex/7.jpg", {}, 0},
        {"PNG", 2, png, 0, 0, "tex/7.png", {}, 0},
        {"BMP", 1, BmpOf(kPixels2x2, 2, 2), 0, 0, "tex/7.png", Opaque(kPixels2x2), 6},
        {"raw RGBA", 5, kPixels2x2, 2, 2, "tex/7.png", kPixels2x2, 6},
        {"raw RGB", 4, RgbOf(kPixels2x2), 2, 2, "tex/7.png", Opaque(kPixels2x2), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        // Each case must start from an empty picture list. With the 8 pictures of the case before
        // still present, nothing would be filled up and the new picture would get index 8, not 7.
        JxKernelReset();
        FillPicturesUpTo(7);
        AddPictureItem(c.code, c.bytes, c.width, c.height);
        std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
        ASSERT_EQ(scene->mNumTextures, 1u);
        const aiTexture& texture = *scene->mTextures[0];
        EXPECT_STREQ(texture.mFilename.C_Str(), c.reference);
        const std::vector<std::uint8_t> written = FileBytesOf(OutputDirectory() + "/" + c.reference);
        // The scene keeps the same bytes in memory that were written to the file, also after a
        // conversion.
        EXPECT_EQ(written, TextureBytes(texture));
        if (c.pixels.empty()) {
            EXPECT_EQ(written, c.bytes);
        } else {
            EXPECT_STREQ(texture.achFormatHint, "png");
            EXPECT_EQ(DecodedPixels(written), c.pixels);
            // Byte 25 of a PNG is its colour type: 8 bytes of signature, 4 of chunk length, 4 of
            // chunk type, 4 of width, 4 of height and 1 of bit depth come before it. The size
            // check keeps the index in range.
            ASSERT_GT(written.size(), 25u);
            EXPECT_EQ(written[25], c.png_color_type);
        }
    }
    // The recorded errors are not cleared between the cases, so this covers the whole loop.
    EXPECT_TRUE(gRecorded.errors.empty());
}

TEST_F(Textures, PicturesThatCannotBecomePngAreReported) {
    struct TCase {
        const char* label;
        int code;
        int width; // raw pictures get this size after creation, 0 keeps it
        int height;
        const char16_t* error;
    };
    // The raw sizes do not match the 2x2 data behind them. 100 x 2 in RGB needs 600 bytes where 12
    // exist. 2 x 0x7FFFFFFF in RGBA needs 17179869176 bytes, more than 32 bits can hold, so a size
    // computed in 32 bits would wrap and could not be compared properly.
    const TCase cases[] = {
        {"undecodable", 13, 0, 0, u"Image type not managed for textures \n"},
        {"RGB wider than its bytes", 4, 100, 2, u"Image for textures cannot be converted to png\n"},
        {"RGBA taller than its bytes", 5, 2, 0x7FFFFFFF, u"Image for textures cannot be converted to png\n"},
        {"RGBA without width", 5, 0, 2, u"Image for textures cannot be converted to png\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        JxKernelReset();
        // Clears the calls recorded by the previous case, so that the exact comparison below sees
        // one error.
        gRecorded = TRecordedCalls();
        const int picture = c.code == 13
                                ? AddPictureItem(13, {1, 2, 3})
                                : AddPictureItem(c.code, c.code == 4 ? RgbOf(kPixels2x2) : kPixels2x2, 2, 2);
        // Each raw case overwrites both sizes, zeros included, which is how "RGBA without width"
        // gets its width of 0. The entry is a counted pointer to the stored picture, so the change
        // reaches the build.
        if (c.code != 13) {
            JxCountedPtr<JxPicture> entry;
            gJxGlobalData->pictures.At(picture, entry);
            entry->width = c.width;
            entry->height = c.height;
        }
        std::unique_ptr<aiScene> scene = Build();
        EXPECT_EQ(gRecorded.errors, std::vector<std::u16string>{c.error});
        EXPECT_EQ(gRecorded.sources_given, 0);
        EXPECT_EQ(scene->mNumTextures, 0u);
        // The mesh is made all the same, without a reference to the missing texture.
        ASSERT_EQ(scene->mNumMeshes, 1u);
        EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "(none)");
    }
}

TEST_F(Textures, PictureSharedByTwoBucketsIsExportedOnce) {
    const int picture = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const std::uint16_t first = AddTexturedStyle(picture).style;
    // The flag 0x100 puts the picture in the emissive slot, while the first style uses the diffuse
    // one. The two styles split the item into two meshes with a material each.
    const std::uint16_t second = AddTexturedStyle(picture, 0x100).style;
    AddPolyBrep(AddPart(model_), u"item",
                MakeFaces(kSquarePoints,
                          {{.corners = {0, 1, 2}, .styles = {first}, .channels = 1},
                           {.corners = {0, 2, 3}, .styles = {second}, .channels = 1}},
                          kSquareUvs));
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumMeshes, 2u);
    // Both materials name the same texture, so a second use must find the first export instead of
    // adding "*1".
    EXPECT_EQ(scene->mNumTextures, 1u);
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_EMISSIVE), "*0");
}

// Links an application to one that was created after it, which AddTextureApplication cannot do as
// it takes the next index at creation. The cast is unchecked: the index must be that of a texture
// application.
void SetNext(int application, int next) {
    static_cast<JxTextureApplication&>(*MaterialAt(application)).SetNextTexture(next);
}

TEST_F(Textures, ChainStopsAtAFailingPicture) {
    const int material = AddMaterial({});
    const int good = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int bad = AddPicture(13, {1, 2, 3});
    const int other = AddPicture(3, kJpegBytes);
    // The chain is created from its end, because each application needs the index of the next one.
    // Walked from first, it gives the PNG, then the undecodable picture, then the JPEG.
    const int last = AddTextureApplication(material, AddTextureDefinition(other));
    const int middle = AddTextureApplication(material, AddTextureDefinition(bad), last);
    const int first = AddTextureApplication(material, AddTextureDefinition(good), middle);
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);

    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    // The result is false, but the texture exported before the failure stays in the list. The JPEG
    // behind the failing picture is never reached, so the scene keeps one texture.
    EXPECT_FALSE(visitor.ExportTextureChain(first, textures, uv_transforms, false));
    EXPECT_EQ(ListOf(textures), std::vector<unsigned>{0});
    // A transformation for each application reached, the failing one included; none after it.
    EXPECT_EQ(uv_transforms.Count(), 2u);
    EXPECT_EQ(scene.mNumTextures, 1u);
    EXPECT_EQ(gRecorded.errors.size(), 1u);
}

TEST_F(Textures, ChainWalkEndsAtACycleAndAtAPlainMaterial) {
    const int plain = AddMaterial({.diffuse = AddColor(1, 0, 0)});
    const int a_picture = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int b_picture = AddPicture(3, kJpegBytes);
    const int a = AddTextureApplication(plain, AddTextureDefinition(a_picture, 0x1));
    const int b = AddTextureApplication(plain, AddTextureDefinition(b_picture, 0x100), a);
    // Closes the cycle a, b, a. A walk from a must take each application once and stop on meeting
    // a again, and this counts as success.
    SetNext(a, b);
    const int c = AddTextureApplication(plain, AddTextureDefinition(a_picture, 0x1), plain);
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);

    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    EXPECT_TRUE(visitor.ExportTextureChain(a, textures, uv_transforms, false));
    EXPECT_EQ(ListOf(textures), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(uv_transforms.Count(), 2u);
    // The material of the cycle references both pictures.
    unsigned index = 99;
    ASSERT_TRUE(visitor.FindOrCreateMaterial(a, 1, 1.0f, index));
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_EMISSIVE), "*1");

    // A plain material where the next application should be ends the chain after what came before.
    JxTArray<unsigned> more;
    // The result is false here, although the list still receives texture 0. That picture was
    // exported with the cycle, so its index is reused and the scene stays at two textures.
    // uv_transforms is not emptied between the calls and grows from 2 to 3.
    EXPECT_FALSE(visitor.ExportTextureChain(c, more, uv_transforms, false));
    EXPECT_EQ(ListOf(more), std::vector<unsigned>{0});
    EXPECT_EQ(uv_transforms.Count(), 3u);
    ASSERT_TRUE(visitor.FindOrCreateMaterial(c, 1, 1.0f, index));
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(scene.mNumTextures, 2u);
}

TEST_F(Textures, TextureListGrowsPastTheDefinitionsCountedAtFirst) {
    // This is the one texture definition present when the first chain is exported.
    const int first = AddTexturedStyle(AddPicture(3, kJpegBytes)).application;
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);
    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    EXPECT_TRUE(visitor.ExportTextureChain(first, textures, uv_transforms, false));
    // A definition added after the list was made needs more room than it has.
    const int second = AddTexturedStyle(AddPicture(2, PngOf(kPixels2x2, 2, 2))).application;
    EXPECT_TRUE(visitor.ExportTextureChain(second, textures, uv_transforms, false));
    ASSERT_EQ(scene.mNumTextures, 2u);
    EXPECT_STREQ(scene.mTextures[1]->mFilename.C_Str(), "*1");
}

TEST_F(Textures, PlantedLinkAtTheNextTemporaryNameIsNotFollowed) {
    AddPictureItem(3, kJpegBytes);
    // The next name the module will take: one past a name taken now.
    TString taken;
    PYRK::TFileUtils::UniqueTempName(TString("texture"), TString("jpg"), taken);
    ASSERT_FALSE(taken.IsEmpty());
    const std::string taken_name = taken.text;
    // Walks back from the last dot over the digits before it, to split off the number. A name
    // ending in texture41.jpg would give texture42.jpg as the next one. The cast to unsigned char
    // is needed because isdigit is undefined for negative values.
    const std::size_t dot = taken_name.rfind('.');
    std::size_t digits = dot;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(taken_name[digits - 1])) != 0)
        --digits;
    const std::string next = taken_name.substr(0, digits) +
                             std::to_string(std::stoul(taken_name.substr(digits, dot - digits)) + 1) + ".jpg";
    const std::string target = scratch_->Sub("target");
    WriteBytes(target, "untouched");
    // The link occupies the name the writer is about to try. Opening it as an ordinary file would
    // overwrite the target through it.
    ASSERT_EQ(symlink(target.c_str(), next.c_str()), 0);

    std::unique_ptr<aiScene> scene = Build();
    ASSERT_EQ(scene->mNumTextures, 1u);
    const std::string written = scene->mTextures[0]->mFilename.C_Str();
    // The writer must have moved on to another name, with the bytes complete there and the target
    // unchanged.
    EXPECT_NE(written, next);
    EXPECT_EQ(FileBytesOf(written), kJpegBytes);
    EXPECT_EQ(FileBytesOf(target), (std::vector<std::uint8_t>{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
}

TEST_F(Textures, FolderThatIsAFileGivesOneWarningPerPicture) {
    // A regular file stands where the folder should be, so no texture can be written.
    WriteBytes(OutputDirectory() + "/tex", "a file");
    const int first = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int second = AddPicture(3, kJpegBytes);
    const std::uint16_t style = AddTexturedStyle(first).style;
    // Two items share the first picture and a third uses the second. Three uses but two warnings:
    // a failed picture is remembered and not tried or reported again.
    AddTexturedItem(AddPart(model_), style);
    AddTexturedItem(AddPart(model_), style);
    AddTexturedItem(AddPart(model_), AddTexturedStyle(second).style);
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

    const std::u16string folder = Utf8ToUtf16Lossy(OutputDirectory() + "/tex/");
    EXPECT_EQ(gRecorded.warnings,
              (std::vector<std::u16string>{u"Texture file cannot be written: " + folder + u"0.png\n",
                                           u"Texture file cannot be written: " + folder + u"1.jpg\n"}));
    EXPECT_EQ(gRecorded.sources_given, 0);
    EXPECT_EQ(scene->mNumTextures, 0u);
    ASSERT_EQ(scene->mNumMeshes, 3u);
    // The meshes keep their materials, but none of these may refer to a texture that was not
    // written.
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        EXPECT_FALSE(HasProperty(*scene->mMaterials[i], _AI_MATKEY_TEXTURE_BASE, aiTextureType_DIFFUSE, 0));
}

TEST_F(Textures, PictureThatCannotBeWrittenLeavesItsIndexToTheNext) {
    // A directory with the name of the first file makes that one write fail, while the folder
    // itself stays usable.
    std::filesystem::create_directories(OutputDirectory() + "/tex/0.png");
    AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
    AddPictureItem(3, kJpegBytes);
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

    EXPECT_EQ(gRecorded.warnings.size(), 1u);
    ASSERT_EQ(scene->mNumTextures, 1u);
    // The JPEG becomes texture 0 of the scene, the index the failed PNG did not use up, but its
    // file name keeps the picture index 1.
    EXPECT_STREQ(scene->mTextures[0]->mFilename.C_Str(), "tex/1.jpg");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_DIFFUSE), "tex/1.jpg");
}

TEST_F(Textures, ShortWriteLeavesNoPartialFile) {
    // The order matters: WriteUnderSizeLimit expects the PNG as picture 0 and the JPEG as picture
    // 1.
    AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
    AddPictureItem(3, kJpegBytes);
    // In a child: the file size limit cuts the PNG short, the JPEG fits.
    EXPECT_EXIT(WriteUnderSizeLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
