// The scene's textures: embedded, temporary and folder files, picture conversions, sharing, chains, failures.
#include "tests/writer/scene_build_support.h"

#include "base/file_utils.h"
#include "base/image_decode.h"
#include "base/text_string.h"
#include "base/utf_codec.h"

#include <assimp/texture.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encoded once and shared, so that the bytes put into a picture and the bytes expected back are
// the same ones in every test.
const std::vector<std::uint8_t>& Jpeg() {
    static const std::vector<std::uint8_t> bytes = JpegOf();
    return bytes;
}

class Textures : public SceneBuildTest {
protected:
    // One textured triangle item of the style in the part.
    static void AddTexturedItem(const JxCountedPtr<JxPartDefinition>& part, std::uint16_t style) {
        // The brep has one face of one triangle with a single texture channel. The style is what
        // links it to a picture.
        AddPolyBrep(
            part, u"item",
            MakeFaces(kSquarePoints, {{.corners = {0, 1, 2}, .styles = {style}, .channels = 1}}, kSquareUvs));
    }
    // Pictures up to index, so that the next one added gets it.
    static void FillPicturesUpTo(int index) {
        // A new picture's index is the number of pictures before it, so seven fillers make the
        // next one number 7. If the table already holds more, the loop adds nothing and the next
        // index is higher than asked for.
        while (static_cast<int>(gJxGlobalData->pictures.Count()) < index)
            AddPicture(3, Jpeg());
    }
    // A textured item of a new picture, in a part of its own; the picture's index.
    int AddPictureItem(int code, const std::vector<std::uint8_t>& bytes, int width = 0, int height = 0) {
        // Width and height matter for raw pixels, which carry no size of their own; encoded
        // pictures leave them at 0.
        const int picture = AddPicture(code, bytes, width, height);
        AddTexturedItem(AddPart(model_), AddTexturedStyle(picture).style);
        return picture;
    }
    std::unique_ptr<aiScene> BuildWithFolder(const char* folder) {
        // The folder name and the build option belong together: the name says where the files go,
        // the option selects output to a folder.
        SetTextureFolder(folder);
        return Build({.texture_folder_output = true});
    }
    // Builds with files of at most 16 bytes and exits 0 when the cut texture left nothing behind and failed
    // with its reason.
    void WriteUnderSizeLimit() {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, and that error is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit go down to 16 bytes, less than a PNG's signature and
        // first chunk. An ordinary process cannot raise the hard limit again, so this must run in
        // a child.
        const rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
        const std::string path = OutputDirectory() + "/tex/0.png";
        // All of it has to hold at once: the cut file is gone, there is exactly one error with
        // path and reason, and the scene counts no texture.
        const bool ok = !std::filesystem::exists(path) && gRecorded.errors.size() == 1 &&
                        gRecorded.errors[0] == u"Texture file cannot be written: " + Utf8ToUtf16Lossy(path) +
                                                   u" (File too large)\n" &&
                        scene->mNumTextures == 0;
        // Leaves without running destructors or exit handlers, so the child does not do cleanup
        // that belongs to the parent, and passes the verdict in its exit code.
        std::_Exit(ok ? 0 : 1);
    }
};

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The view carries the length, so zero bytes inside a picture do not end the write early.
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Returns an empty list when decoding fails, which cannot equal the expected pixels of a picture.
std::vector<std::uint8_t> DecodedPixels(const std::vector<std::uint8_t>& file) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(file.data(), static_cast<std::uint32_t>(file.size()), &width, &height, &pixels) !=
        kImageDecoded)
        return {};
    // The decoder gives four bytes per pixel whatever the file held, so a 2 by 2 picture makes 16
    // bytes.
    std::vector<std::uint8_t> result(pixels, pixels + 4 * width * height);
    // The pixels come from the decoder as a malloc block that the caller frees, hence the copy
    // into a vector first.
    std::free(pixels);
    return result;
}

std::vector<std::uint8_t> Opaque(std::vector<std::uint8_t> rgba) {
    // Alpha is every fourth byte, starting at index 3. Formats without alpha decode as fully
    // opaque, and this gives the expected pixels for them.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return rgba;
}

std::vector<std::uint8_t> RgbOf(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    // Takes three bytes of each four and drops the alpha, so the 16 bytes of a 2 by 2 picture
    // become 12.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

TEST_F(Textures, EmbeddedTexturesAreReferencedByIndexAndWriteNothing) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    AddPictureItem(2, png);
    AddPictureItem(3, Jpeg());
    // With file export off the bytes travel inside the scene, and materials name them as "*" and
    // the texture's index, Assimp's form for embedded textures.
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumTextures, 2u);
    const aiTexture& first = *scene->mTextures[0];
    EXPECT_STREQ(first.mFilename.C_Str(), "*0");
    EXPECT_STREQ(first.achFormatHint, "png");
    // A height of 0 is how Assimp marks a texture that holds a compressed file and not raw pixels.
    EXPECT_EQ(first.mHeight, 0u);
    EXPECT_EQ(TextureBytes(first), png);
    const aiTexture& second = *scene->mTextures[1];
    EXPECT_STREQ(second.mFilename.C_Str(), "*1");
    EXPECT_STREQ(second.achFormatHint, "jpg");
    EXPECT_EQ(TextureBytes(second), Jpeg());
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_DIFFUSE), "*1");
    // Both places a texture file could go are looked at, the output directory and the temporary
    // one.
    EXPECT_TRUE(ListDirectory(OutputDirectory()).empty());
    EXPECT_TRUE(ListDirectory(TemporaryDirectory()).empty());
}

TEST_F(Textures, TemporaryFilesHoldExactlyTheirBytes) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    AddPictureItem(2, png);
    AddPictureItem(3, Jpeg());
    // Neither a folder nor embedding is asked for, so the textures go to temporary files.
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumTextures, 2u);
    const std::string prefix = TemporaryDirectory() + "/texture";
    const std::vector<std::uint8_t>* expected[] = {&png, &Jpeg()};
    for (unsigned i = 0; i < 2; ++i) {
        const std::string name = scene->mTextures[i]->mFilename.C_Str();
        // Finding the prefix with a search limited to position 0 is a starts-with test. What
        // follows it is a generated part that the test does not predict, before the extension
        // checked next.
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
        EXPECT_TRUE(name.ends_with(i == 0 ? ".png" : ".jpg")) << name;
        EXPECT_EQ(FileBytesOf(name), *expected[i]);
        struct stat status = {};
        ASSERT_EQ(lstat(name.c_str(), &status), 0);
        // Temporary files are for their owner alone, unlike the folder's files, which follow the
        // umask.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The material must name the same file as the texture, by its full path.
        EXPECT_EQ(TextureFileOf(MaterialOf(*scene, i), aiTextureType_DIFFUSE), name);
    }
    EXPECT_TRUE(ListDirectory(OutputDirectory()).empty());
}

TEST_F(Textures, FolderFilesGoBesideTheOutput) {
    // The seven fillers are not used by any item and so are not exported. They also separate the
    // two numbers: the file is named after picture 7, while the texture is number 0 in the scene.
    FillPicturesUpTo(7);
    AddPictureItem(3, Jpeg());
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

    ASSERT_EQ(scene->mNumTextures, 1u);
    // The reference is relative to the output's directory, so the model and its folder can be
    // moved together.
    EXPECT_STREQ(scene->mTextures[0]->mFilename.C_Str(), "tex/7.jpg");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "tex/7.jpg");
    EXPECT_EQ(FileBytesOf(OutputDirectory() + "/tex/7.jpg"), Jpeg());

    // Without textures no folder is made.
    model_ = TestModel();
    // The pictures added above are still in the global table. A picture that no item uses must not
    // cause a folder to be made.
    AddPolyBrep(AddPart(model_), u"plain", MakeSimpleTriangles(kSquarePoints, {0, 1, 2}));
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
    // JPEG and PNG pass through byte for byte. BMP and raw pixels become PNG: the BMP comes out
    // opaque, raw RGBA keeps its alpha, and raw RGB is written without an alpha channel, which
    // reads back as 255.
    const TCase cases[] = {
        {"JPEG", 3, Jpeg(), 0, 0, "tex/7.jpg", {}, 0},
        {"PNG", 2, png, 0, 0, "tex/7.png", {}, 0},
        {"BMP", 1, BmpOf(kPixels2x2, 2, 2), 0, 0, "tex/7.png", Opaque(kPixels2x2), 6},
        {"raw RGBA", 5, kPixels2x2, 2, 2, "tex/7.png", kPixels2x2, 6},
        {"raw RGB", 4, RgbOf(kPixels2x2), 2, 2, "tex/7.png", Opaque(kPixels2x2), 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        // Empties the global tables, so the picture count starts at 0 again and the fillers lead
        // to 7 once more. Without it the second case's picture would be 8.
        JxKernelReset();
        // Each case's picture is 7: the last case's file would hold the name.
        std::filesystem::remove_all(OutputDirectory() + "/tex");
        FillPicturesUpTo(7);
        AddPictureItem(c.code, c.bytes, c.width, c.height);
        std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
        ASSERT_EQ(scene->mNumTextures, 1u);
        const aiTexture& texture = *scene->mTextures[0];
        EXPECT_STREQ(texture.mFilename.C_Str(), c.reference);
        const std::vector<std::uint8_t> written = FileBytesOf(OutputDirectory() + "/" + c.reference);
        // The scene holds the bytes as well as the file, and the two must agree after a conversion
        // too.
        EXPECT_EQ(written, TextureBytes(texture));
        if (c.pixels.empty()) {
            EXPECT_EQ(written, c.bytes);
        } else {
            EXPECT_STREQ(texture.achFormatHint, "png");
            EXPECT_EQ(DecodedPixels(written), c.pixels);
            // Guards the read of byte 25, the colour type in a PNG: 8 bytes of signature, 8 of
            // chunk length and type, 4 each of width and height, and 1 of bit depth come before
            // it.
            ASSERT_GT(written.size(), 25u);
            EXPECT_EQ(written[25], c.png_color_type);
        }
    }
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
    // The raw cases claim more pixels than there are bytes. RGB of 100 by 2 needs 600 bytes and
    // has 12. RGBA of 2 by 0x7FFFFFFF needs 0x3FFFFFFF8 bytes, which in 32 bits would wrap to -8
    // and pass a naive comparison, so the size has to be computed wider.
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
        gRecorded = TRecordedCalls();
        const int picture = c.code == 13
                                ? AddPictureItem(13, {1, 2, 3})
                                : AddPictureItem(c.code, c.code == 4 ? RgbOf(kPixels2x2) : kPixels2x2, 2, 2);
        // The picture is made with its true size of 2 by 2 and changed afterwards. The entry
        // points to the object in the table, so the writer sees the new size.
        if (c.code != 13) {
            JxCountedPtr<JxPicture> entry;
            gJxGlobalData->pictures.At(picture, entry);
            entry->width = c.width;
            entry->height = c.height;
        }
        std::unique_ptr<aiScene> scene = Build();
        // One error in all, with the text that tells an unknown type from pixels that cannot be
        // converted.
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
    // Same picture, but this style puts it in the emissive slot and the other in the diffuse one.
    // That makes two materials and two meshes that must share a single texture.
    const std::uint16_t second = AddTexturedStyle(picture, 0x100).style;
    AddPolyBrep(AddPart(model_), u"item",
                MakeFaces(kSquarePoints,
                          {{.corners = {0, 1, 2}, .styles = {first}, .channels = 1},
                           {.corners = {0, 2, 3}, .styles = {second}, .channels = 1}},
                          kSquareUvs));
    // Embedded output makes the sharing visible: both materials have to say "*0".
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumMeshes, 2u);
    EXPECT_EQ(scene->mNumTextures, 1u);
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_EMISSIVE), "*0");
}

void SetNext(int application, int next) {
    // An application takes its next index when it is created, so a cycle can be closed only
    // afterwards. The cast is unchecked: the index must be that of a texture application.
    static_cast<JxTextureApplication&>(*MaterialAt(application)).SetNextTexture(next);
}

TEST_F(Textures, ChainStopsAtAFailingPicture) {
    const int material = AddMaterial({});
    const int good = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int bad = AddPicture(13, {1, 2, 3});
    const int other = AddPicture(3, Jpeg());
    // Built from the end, because each application needs the index of the one after it. The walk
    // goes first, middle, last, and the picture of middle cannot be decoded.
    const int last = AddTextureApplication(material, AddTextureDefinition(other));
    const int middle = AddTextureApplication(material, AddTextureDefinition(bad), last);
    const int first = AddTextureApplication(material, AddTextureDefinition(good), middle);
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);

    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    // The result is false, yet what was exported before the failure stays in the lists, so a
    // caller has to look at both.
    EXPECT_FALSE(visitor.ExportTextureChain(first, textures, uv_transforms, false));
    EXPECT_EQ(ListOf(textures), std::vector<unsigned>{0});
    // A transformation for each application reached, the failing one included; none after it.
    EXPECT_EQ(uv_transforms.Count(), 2u);
    // The picture after the failing one was not exported, though it is a good JPEG.
    EXPECT_EQ(scene.mNumTextures, 1u);
    EXPECT_EQ(gRecorded.errors.size(), 1u);
}

TEST_F(Textures, ChainWalkEndsAtACycleAPlainMaterialAndAnIndexOutsideTheTable) {
    const int plain = AddMaterial({.diffuse = AddColor(1, 0, 0)});
    const int a_picture = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int b_picture = AddPicture(3, Jpeg());
    const int a = AddTextureApplication(plain, AddTextureDefinition(a_picture, 0x1));
    // b is made with a as its next, and then a is pointed at b, so the chain a, b, a has no end of
    // its own.
    const int b = AddTextureApplication(plain, AddTextureDefinition(b_picture, 0x100), a);
    SetNext(a, b);
    const int c = AddTextureApplication(plain, AddTextureDefinition(a_picture, 0x1), plain);
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);

    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    // Returning to an application already visited counts as a proper end: the result is true and
    // each picture is listed once.
    EXPECT_TRUE(visitor.ExportTextureChain(a, textures, uv_transforms, false));
    EXPECT_EQ(ListOf(textures), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(uv_transforms.Count(), 2u);
    // The material of the cycle references both pictures.
    unsigned index = 99;
    // The index starts at 99 above, a value that no material here has, so an index left unset
    // would be noticed.
    ASSERT_TRUE(visitor.FindOrCreateMaterial(a, 1, 1.0f, index));
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_EMISSIVE), "*1");

    // A plain material where the next application should be ends the chain after what came before.
    JxTArray<unsigned> more;
    // The plain material is no texture application, so the result is false, but the texture of c
    // before it is kept. Its picture was exported in the first walk and is found again as 0.
    EXPECT_FALSE(visitor.ExportTextureChain(c, more, uv_transforms, false));
    EXPECT_EQ(ListOf(more), std::vector<unsigned>{0});
    // The transformations are appended to the list passed in: two from the first walk and one from
    // this.
    EXPECT_EQ(uv_transforms.Count(), 3u);
    // A chain that ended too early still makes a material, with the textures found up to that
    // point.
    ASSERT_TRUE(visitor.FindOrCreateMaterial(c, 1, 1.0f, index));
    EXPECT_EQ(TextureFileOf(*scene.mMaterials[index], aiTextureType_DIFFUSE), "*0");
    EXPECT_EQ(scene.mNumTextures, 2u);

    // A next index outside the material table: the chain is not whole, and its material is refused as the
    // table's own lookup refuses the index.
    const int d = AddTextureApplication(plain, AddTextureDefinition(b_picture), /*next=*/1000);
    JxTArray<unsigned> cut;
    // The picture of d was exported in the first walk, so its index 1 is listed although the next
    // step fails.
    EXPECT_FALSE(visitor.ExportTextureChain(d, cut, uv_transforms, false));
    EXPECT_EQ(ListOf(cut), std::vector<unsigned>{1});
    // Counted before the call, to show that the refused request leaves no half-made material in
    // the scene.
    const unsigned materials = scene.mNumMaterials;
    EXPECT_THROW((void)visitor.FindOrCreateMaterial(d, 1, 1.0f, index), JxStrongAssertFailed);
    EXPECT_EQ(scene.mNumMaterials, materials);
}

TEST_F(Textures, TextureListGrowsPastTheDefinitionsCountedAtFirst) {
    // At this point there is a single texture definition, and the first export sizes the scene's
    // list by it.
    const int first = AddTexturedStyle(AddPicture(3, Jpeg())).application;
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);
    JxTArray<unsigned> textures;
    JxObjectArray<JxMatrix> uv_transforms;
    EXPECT_TRUE(visitor.ExportTextureChain(first, textures, uv_transforms, false));
    // A definition added after the list was made needs more room than it has.
    const int second = AddTexturedStyle(AddPicture(2, PngOf(kPixels2x2, 2, 2))).application;
    // The second picture has to be added behind the first without losing it: the list grows and
    // its new entry is number 1.
    EXPECT_TRUE(visitor.ExportTextureChain(second, textures, uv_transforms, false));
    ASSERT_EQ(scene.mNumTextures, 2u);
    EXPECT_STREQ(scene.mTextures[1]->mFilename.C_Str(), "*1");
}

TEST_F(Textures, PlantedLinkAtTheNextTemporaryNameIsNotFollowed) {
    AddPictureItem(3, Jpeg());
    // The next name the module will take: one past a name taken now.
    TString taken;
    // Taking a name shows where the numbering stands. The test relies on the next name differing
    // from this one by exactly one in its number.
    PYRK::TFileUtils::UniqueTempName(TString("texture"), TString("jpg"), taken);
    ASSERT_FALSE(taken.IsEmpty());
    const std::string taken_name = taken.text;
    const std::size_t dot = taken_name.rfind('.');
    // Steps back from the dot over the digits, so the name splits into stem, number and extension.
    // For a name ending in texture12.jpg the stem ends in texture, and the link is planted at
    // texture13.jpg.
    std::size_t digits = dot;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(taken_name[digits - 1])) != 0)
        --digits;
    const std::string next = taken_name.substr(0, digits) +
                             std::to_string(std::stoul(taken_name.substr(digits, dot - digits)) + 1) + ".jpg";
    const std::string target = scratch_->Sub("target");
    WriteBytes(target, "untouched");
    // The link stands at the name that comes next and points at a file with known content.
    ASSERT_EQ(symlink(target.c_str(), next.c_str()), 0);

    std::unique_ptr<aiScene> scene = Build();
    ASSERT_EQ(scene->mNumTextures, 1u);
    const std::string written = scene->mTextures[0]->mFilename.C_Str();
    // The taken name is passed over for another one, and the picture arrives there whole.
    EXPECT_NE(written, next);
    EXPECT_EQ(FileBytesOf(written), Jpeg());
    // Had the write gone through the link, the picture's bytes would be here.
    EXPECT_EQ(FileBytesOf(target), (std::vector<std::uint8_t>{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
}

// The first file that cannot be written fails the write: one error with the path and its reason, and no
// more files are tried.
TEST_F(Textures, FolderThatIsAFileFailsAtTheFirstPicture) {
    // A regular file holds the folder's name, so the folder cannot be made and opening a file
    // below it fails as "Not a directory".
    WriteBytes(OutputDirectory() + "/tex", "a file");
    // Three items use two pictures, the first of them twice. A second attempt at the same picture,
    // or an attempt at the other one, would each add an error to the single one expected.
    const int first = AddPicture(2, PngOf(kPixels2x2, 2, 2));
    const int second = AddPicture(3, Jpeg());
    const std::uint16_t style = AddTexturedStyle(first).style;
    AddTexturedItem(AddPart(model_), style);
    AddTexturedItem(AddPart(model_), style);
    AddTexturedItem(AddPart(model_), AddTexturedStyle(second).style);
    std::unique_ptr<aiScene> built = BuildWithFolder("tex");

    const std::u16string folder = Utf8ToUtf16Lossy(OutputDirectory() + "/tex/");
    EXPECT_EQ(gRecorded.errors, std::vector<std::u16string>{u"Texture file cannot be written: " + folder +
                                                            u"0.png (Not a directory)\n"});
    EXPECT_TRUE(gRecorded.warnings.empty());
    EXPECT_EQ(gRecorded.sources_given, 0);
    EXPECT_EQ(built->mNumTextures, 0u);
    // The geometry is built in spite of the failure; what is missing is the reference in the
    // materials, checked next.
    ASSERT_EQ(built->mNumMeshes, 3u);
    for (unsigned i = 0; i < built->mNumMaterials; ++i)
        EXPECT_FALSE(HasProperty(*built->mMaterials[i], _AI_MATKEY_TEXTURE_BASE, aiTextureType_DIFFUSE, 0));
    EXPECT_EQ(FileBytesOf(OutputDirectory() + "/tex"),
              (std::vector<std::uint8_t>{'a', ' ', 'f', 'i', 'l', 'e'}));
}

// Whatever holds a picture's name is kept; a regular file of the same bytes is the picture's file already.
TEST_F(Textures, TakenNameIsKeptAndTheNextFreeNumberNamesTheFile) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    // Agrees with the picture in all of its bytes and has one more, so comparing just the
    // picture's length would wrongly take it for the same file.
    std::vector<std::uint8_t> longer = png;
    longer.push_back(0);
    struct TCase {
        const char* label;
        std::function<void(const std::string& name)> plant;
        const char* reference;
    };
    const std::string target = scratch_->Sub("target");
    const std::string absent = scratch_->Sub("absent");
    // A single case may use 0.png as it stands: a regular file with exactly the picture's bytes. A
    // link to such a file does not count, as what it points at could change, and so the picture
    // goes to 1.png.
    const TCase cases[] = {
        {"other bytes", [&](const std::string& name) { WriteBytes(name, "other model"); }, "tex/1.png"},
        {"same bytes and more", [&](const std::string& name) { WriteFileBytes(name, longer); }, "tex/1.png"},
        {"same bytes", [&](const std::string& name) { WriteFileBytes(name, png); }, "tex/0.png"},
        {"link to a file", [&](const std::string& name) { (void)symlink(target.c_str(), name.c_str()); },
         "tex/1.png"},
        {"link to the same bytes",
         [&](const std::string& name) {
             // Overwrites the target with the picture's own bytes, which is why the target is
             // written afresh for each case.
             WriteFileBytes(target, png);
             (void)symlink(target.c_str(), name.c_str());
         },
         "tex/1.png"},
        {"dangling link", [&](const std::string& name) { (void)symlink(absent.c_str(), name.c_str()); },
         "tex/1.png"},
        {"folder", [](const std::string& name) { std::filesystem::create_directory(name); }, "tex/1.png"},
        {"pipe", [](const std::string& name) { (void)mkfifo(name.c_str(), 0600); }, "tex/1.png"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        JxKernelReset();
        gRecorded = TRecordedCalls();
        std::filesystem::remove_all(OutputDirectory() + "/tex");
        // The folder is made beforehand, so there is a place to plant something at the name the
        // writer will try first.
        std::filesystem::create_directories(OutputDirectory() + "/tex");
        WriteBytes(target, "untouched");
        const std::string name = OutputDirectory() + "/tex/0.png";
        c.plant(name);
        struct stat planted = {};
        // lstat looks at the planted thing itself and not at what a link points to. It also
        // catches a plant that failed, since the results of symlink and mkfifo are dropped.
        ASSERT_EQ(lstat(name.c_str(), &planted), 0);
        // Only a regular file is read: a pipe would block the reader.
        const auto bytes_at = [&name](const struct stat& status) {
            return S_ISREG(status.st_mode) ? FileBytesOf(name) : std::vector<std::uint8_t>();
        };
        const std::vector<std::uint8_t> planted_bytes = bytes_at(planted);
        // Read after planting, because one case changes the target while planting.
        const std::vector<std::uint8_t> target_bytes = FileBytesOf(target);
        AddPictureItem(2, png);
        std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

        EXPECT_TRUE(gRecorded.errors.empty());
        ASSERT_EQ(scene->mNumTextures, 1u);
        EXPECT_STREQ(scene->mTextures[0]->mFilename.C_Str(), c.reference);
        EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), c.reference);
        EXPECT_EQ(FileBytesOf(OutputDirectory() + "/" + c.reference), png);
        // What was planted is as it was, and nothing was written through it.
        struct stat after = {};
        ASSERT_EQ(lstat(name.c_str(), &after), 0);
        // The same inode and mode mean the planted thing was neither replaced by another file nor
        // given other permissions.
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(bytes_at(after), planted_bytes);
        EXPECT_EQ(FileBytesOf(target), target_bytes);
        // Opening a dangling link to create a file can create its target, so the target must still
        // be missing.
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
}

// A texture reference must fit an aiString whole: cut, it would name another file. The folder's references
// are 1023 bytes for a one-digit number; taken names push the number further.
TEST_F(Textures, ReferenceThatWouldNotFitWholeFailsBeforeAnyFileIsMade) {
    const std::string part(250, 'a');
    // Four parts of 250, four slashes and 13 more make 1017 bytes, and "/0.png" brings the
    // reference to 1023, the most an aiString holds. Single names stay below the usual file system
    // limit of 255, which is why the path is split.
    const std::string folder = part + "/" + part + "/" + part + "/" + part + "/" + std::string(13, 'b');
    ASSERT_EQ(folder.size() + std::string("/0.png").size(), 1023u);
    struct TCase {
        int taken;        // 0.png and the names after it that hold other bytes
        const char* name; // the file written; null: none fits
    };
    // With nine names taken, 9.png still has one digit and fits. With ten taken the next is
    // 10.png, whose reference would be 1024 bytes, so nothing is written.
    const TCase cases[] = {{0, "0.png"}, {9, "9.png"}, {10, nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.taken);
        model_ = TestModel();
        JxKernelReset();
        gRecorded = TRecordedCalls();
        const std::string directory = OutputDirectory() + "/" + folder;
        // Removes the tree from its first part down, so names taken in the case before do not
        // count in this one.
        std::filesystem::remove_all(OutputDirectory() + "/" + part);
        std::filesystem::create_directories(directory);
        for (int i = 0; i < c.taken; ++i)
            WriteBytes(directory + "/" + std::to_string(i) + ".png", "other model");
        AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
        std::unique_ptr<aiScene> scene = BuildWithFolder(folder.c_str());

        if (c.name != nullptr) {
            EXPECT_TRUE(gRecorded.errors.empty());
            ASSERT_EQ(scene->mNumTextures, 1u);
            const std::string reference = folder + "/" + c.name;
            EXPECT_EQ(scene->mTextures[0]->mFilename.C_Str(), reference);
            EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), reference);
            // The names taken before and one new file: a name tried and passed over leaves nothing
            // behind.
            EXPECT_EQ(ListDirectory(directory).size(), static_cast<std::size_t>(c.taken + 1));
            continue;
        }
        // The error names 10.png, the first free name, and not 0.png, where the search began.
        EXPECT_EQ(gRecorded.errors,
                  std::vector<std::u16string>{u"Texture file cannot be written: " +
                                              Utf8ToUtf16Lossy(directory + "/10.png") +
                                              u" (its reference would exceed 1023 bytes)\n"});
        EXPECT_EQ(scene->mNumTextures, 0u);
        // Still the ten planted files: the length is checked before a file is created.
        EXPECT_EQ(ListDirectory(directory).size(), 10u);
    }
}

TEST_F(Textures, NewFolderFileTakesTheUmask) {
    // With a umask of 027 a file created with mode 0666 ends up as 0640. Were the mode fixed, as
    // for temporary files, the umask would not show in it.
    const mode_t previous = umask(027);
    AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
    // The umask belongs to the whole process, so it is put back straight after the build and
    // before an assertion could leave the test.
    umask(previous);
    struct stat status = {};
    ASSERT_EQ(lstat((OutputDirectory() + "/tex/0.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(Textures, NamesRunOutAfterTenThousandTaken) {
    std::filesystem::create_directories(OutputDirectory() + "/tex");
    // Takes 0.png to 9999.png with bytes that differ from the picture, so that none of them can
    // serve as its file.
    for (int i = 0; i < 10000; ++i)
        WriteBytes(OutputDirectory() + "/tex/" + std::to_string(i) + ".png", "x");
    AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
    std::unique_ptr<aiScene> scene = BuildWithFolder("tex");
    // The error gives the first name tried and says how many after it were taken, so it reads as
    // one range of 10000 names.
    EXPECT_EQ(gRecorded.errors,
              std::vector<std::u16string>{u"Texture file cannot be written: " +
                                          Utf8ToUtf16Lossy(OutputDirectory() + "/tex/0.png") +
                                          u" and the 9999 names after it are taken\n"});
    EXPECT_EQ(scene->mNumTextures, 0u);
    // The next name is free, but the search stops before it.
    EXPECT_FALSE(std::filesystem::exists(OutputDirectory() + "/tex/10000.png"));
}

TEST_F(Textures, TemporaryFolderThatCannotTakeTheFileFailsWithThePath) {
    // Four such parts with their slashes are 1003 bytes, before the scratch path in front and the
    // file name behind are added.
    const std::string part(250, 't');
    struct TCase {
        const char* label;
        std::string folder;
        bool made;
        std::u16string ending;
    };
    const TCase cases[] = {
        {"missing", scratch_->Sub("missing"), false, u".png (No such file or directory)\n"},
        // Its names are the references of binary FBX files: cut, they would name other files.
        {"too deep for a reference", scratch_->Sub(part + "/" + part + "/" + part + "/" + part), true,
         u".png (its reference would exceed 1023 bytes)\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        JxKernelReset();
        gRecorded = TRecordedCalls();
        // The missing folder is left missing, so creating the file fails there. The deep one
        // exists, so the failure can come from the length of the name alone.
        if (c.made)
            std::filesystem::create_directories(c.folder);
        // Declared inside the loop, so the setting lasts for one case.
        TScopedEnvironment temporary("TMPDIR", c.folder.c_str());
        AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
        std::unique_ptr<aiScene> scene = Build();
        ASSERT_EQ(gRecorded.errors.size(), 1u);
        const std::u16string prefix =
            u"Texture file cannot be written: " + Utf8ToUtf16Lossy(c.folder + "/texture");
        // Start and end of the message are compared separately, because the generated number
        // between them is not known to the test.
        EXPECT_EQ(gRecorded.errors[0].rfind(prefix, 0), 0u) << Utf16ToUtf8Lossy(gRecorded.errors[0]);
        EXPECT_TRUE(gRecorded.errors[0].ends_with(c.ending)) << Utf16ToUtf8Lossy(gRecorded.errors[0]);
        EXPECT_EQ(scene->mNumTextures, 0u);
        if (c.made) {
            // The deep folder could have taken the file, so an empty listing shows that the
            // reference was measured before the file was made.
            EXPECT_TRUE(ListDirectory(c.folder).empty());
        }
    }
}

// A PNG or JPEG picture passes on as it is, so it must decode: one that does not is left out with a
// warning, and the model is built without it.
TEST_F(Textures, PicturesThatDoNotDecodeAreLeftOut) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    // The first 8 bytes are the PNG signature. A check of the signature alone would accept this
    // picture; decoding it does not.
    std::vector<std::uint8_t> signature_and_garbage(png.begin(), png.begin() + 8);
    signature_and_garbage.insert(signature_and_garbage.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    struct TCase {
        const char* label;
        int code;
        std::vector<std::uint8_t> bytes;
        const char16_t* name;
        std::u16string warning;
    };
    // The cuts go from coarse to fine: 20 bytes reach past the PNG's 12-byte end chunk into the
    // data before it, and the last JPEG case lacks just its two-byte end marker. The final three
    // are whole pictures under the wrong type.
    const TCase cases[] = {
        {"PNG cut short", 2, std::vector<std::uint8_t>(png.begin(), png.end() - 20), nullptr,
         u"Texture picture 0 cannot be decoded and is left out\n"},
        {"PNG signature and garbage", 2, signature_and_garbage, u"wood.png",
         u"Texture picture 0 (wood.png) cannot be decoded and is left out\n"},
        {"JPEG cut short", 3, std::vector<std::uint8_t>(Jpeg().begin(), Jpeg().end() - Jpeg().size() / 2),
         nullptr, u"Texture picture 0 cannot be decoded and is left out\n"},
        {"JPEG without its end", 3, std::vector<std::uint8_t>(Jpeg().begin(), Jpeg().end() - 2), nullptr,
         u"Texture picture 0 cannot be decoded and is left out\n"},
        // They decode, but not as what they say they are: a .png or image/png of BMP bytes is invalid.
        {"BMP labelled PNG", 2, BmpOf(kPixels2x2, 2, 2), u"wood.png",
         u"Texture picture 0 (wood.png) is not a PNG file and is left out\n"},
        {"PNG labelled JPEG", 3, png, nullptr, u"Texture picture 0 is not a JPEG file and is left out\n"},
        {"JPEG labelled PNG", 2, Jpeg(), nullptr, u"Texture picture 0 is not a PNG file and is left out\n"},
    };
    // Embedded and file output must treat such a picture alike, so every case runs both ways.
    for (const bool files : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (files ? ", files" : ", embedded"));
            model_ = TestModel();
            // Restarts the picture numbers, which is why each expected warning speaks of picture
            // 0.
            JxKernelReset();
            gRecorded = TRecordedCalls();
            const int picture = AddPicture(c.code, c.bytes);
            if (c.name != nullptr) {
                // The name is set on the object in the table. When there is one, the warning adds
                // it in brackets after the number.
                JxCountedPtr<JxPicture> entry;
                gJxGlobalData->pictures.At(picture, entry);
                entry->SetName(c.name);
            }
            // Two items of the picture: it is tried, and reported, once.
            const std::uint16_t style = AddTexturedStyle(picture).style;
            AddTexturedItem(AddPart(model_), style);
            // The second item uses the same picture in the emissive slot, so it has a material of
            // its own and asks for the picture again.
            AddTexturedItem(AddPart(model_), AddTexturedStyle(picture, 0x100).style);
            WriterData().exportTextureFiles = files;
            std::unique_ptr<aiScene> scene = BuildWithFolder("tex");

            // One warning for two items: the failed attempt is remembered. It is no error, and
            // both meshes are still made.
            EXPECT_EQ(gRecorded.warnings, std::vector<std::u16string>{c.warning});
            EXPECT_TRUE(gRecorded.errors.empty());
            EXPECT_EQ(scene->mNumTextures, 0u);
            ASSERT_EQ(scene->mNumMeshes, 2u);
            EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 0), aiTextureType_DIFFUSE), "(none)");
            EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 1), aiTextureType_EMISSIVE), "(none)");
            // Both extensions are tried, since a mislabelled picture could have been written under
            // its claimed type or its real one.
            EXPECT_FALSE(std::filesystem::exists(OutputDirectory() + "/tex/0.png"));
            EXPECT_FALSE(std::filesystem::exists(OutputDirectory() + "/tex/0.jpg"));
        }
    }
}

TEST_F(Textures, ShortWriteLeavesNoPartialFile) {
    // Added before the child is started, so the child has the picture in its model and the limits
    // it sets do not touch this process.
    AddPictureItem(2, PngOf(kPixels2x2, 2, 2));
    // In a child: the file size limit cuts the PNG short.
    EXPECT_EXIT(WriteUnderSizeLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
