// Scene-building traversals for the writer's tests: fixture, recording callbacks, models, pictures, getters.
#include "tests/writer/scene_build_support.h"

#include "base/format.h"
#include "base/io_and_progress.h"
#include "base/png_encode.h"
#include "tests/support/image_files.h"

#include <assimp/texture.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Gives the writer's tests a fixture that turns a test model into an aiScene, with makers for
// input and getters for the result. SetUp installs plain function callbacks that can reach no
// fixture object, so they record into this global, which SetUp also clears. A test fills the model
// and then calls Build for a full traversal, or MakeVisitor to drive the scene visitor by hand.
// TearDown releases all of it and compares the kernel's count of live objects with the one taken
// in SetUp.
TRecordedCalls gRecorded;

namespace {

// The size passed is in char16_t units, not bytes. A negative result becomes a fixed text, so a
// broken format shows up in the recorded list instead of being lost.
std::u16string FormatRecorded(const char16_t* format, va_list args) {
    char16_t buffer[4096];
    const std::ptrdiff_t length = FormatV(buffer, sizeof buffer / sizeof buffer[0], format, args);
    return length < 0 ? std::u16string(u"(bad format)") : std::u16string(buffer);
}

// Keeps the formatted text but only counts whether a source was given; the count is shared with
// the warnings.
int RecordError(const char16_t* source, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gRecorded.errors.push_back(FormatRecorded(format, args));
    va_end(args);
    gRecorded.sources_given += source != nullptr ? 1 : 0;
    return 0;
}

int RecordWarning(const char16_t* source, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gRecorded.warnings.push_back(FormatRecorded(format, args));
    va_end(args);
    gRecorded.sources_given += source != nullptr ? 1 : 0;
    return 0;
}

void RecordPosition(std::uint32_t position) {
    gRecorded.positions.push_back(position);
}

// For ASCII only: each char becomes one UTF-16 unit, with no decoding of UTF-8.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Lowest byte first; count may be at most 4, because a 32-bit value cannot be shifted by 32.
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

void SceneBuildTest::SetUp() {
    JxKernelReset();
    gRecorded = TRecordedCalls();
    // Callbacks not set below stay null.
    S_io_and_progress record = {};
    record.error = RecordError;
    record.warning = RecordWarning;
    record.progress_position = RecordPosition;
    CopyIoAndProgress(record);
    scratch_ = std::make_unique<TScratchDirectory>();
    static_cast<void>(scratch_->Sub("out", true));
    // Temporary textures go to the scratch directory.
    temporary_directory_ = std::make_unique<TScopedEnvironment>("TMPDIR", scratch_->Sub("tmp", true).c_str());
    SetTextureFolder("");
    // Taken last, so that objects created during the setup belong to the baseline.
    live_objects_ = JxKernelLiveObjects();
}

// The order matters: container and model must give up their kernel objects before the count is
// compared, or they would look like leaks. TMPDIR is restored before the scratch directory it
// points into goes away.
void SceneBuildTest::TearDown() {
    direct_container_.reset();
    CopyIoAndProgress(DefaultIoAndProgress());
    model_ = TestModel();
    JxKernelReset();
    EXPECT_EQ(JxKernelLiveObjects(), live_objects_);
    temporary_directory_.reset();
    scratch_.reset();
}

// Destroys the previous writer data, so call it before Build or MakeVisitor, which pass the
// address of the writer data to the visitor.
void SceneBuildTest::SetTextureFolder(const char* folder) {
    const std::u16string output = Widen(scratch_->Sub("out/model.obj"));
    writer_data_ = std::make_unique<TestWriterData<>>(output.c_str(), folder);
}

// Runs a whole traversal and returns the filled scene. The container is declared after the scene
// and so is destroyed first, while the scene its visitor points to still exists. A failed
// traversal is reported, but the scene is returned all the same.
std::unique_ptr<aiScene> SceneBuildTest::Build(const TSceneOptions& options) {
    auto scene = std::make_unique<aiScene>();
    PYRKVisitorContainer container(0);
    container.SetFirstOption(true);
    container.SetSecondOption(true);
    auto* visitor =
        new TAssimpVisitorOccurrence(scene.get(), options.with_report ? &report_ : nullptr, &WriterData(),
                                     options.texture_folder_output, options.format_code, &container);
    container.AddVisitor(new PYRKVisitorTransfo(false, 1.0, &container));
    container.AddVisitor(new PYRKVisitorColorMaterials(&container));
    if (options.extra_visitor)
        container.AddVisitor(options.extra_visitor(&container));
    // Added last, behind the transformation, colour and extra visitors, although it was
    // constructed before them.
    container.AddVisitor(visitor);
    EXPECT_EQ(model_->Traverse(container), 0);
    return scene;
}

// Sets up the visitor without traversing anything, with neither container option set and no
// transformation visitor. The container stays in the fixture until the next call or TearDown; do
// not use the returned reference beyond that. The caller's scene must live as long.
TAssimpVisitorOccurrence& SceneBuildTest::MakeVisitor(aiScene& scene, const TSceneOptions& options) {
    direct_container_ = std::make_unique<PYRKVisitorContainer>(0);
    auto* visitor = new TAssimpVisitorOccurrence(&scene, options.with_report ? &report_ : nullptr,
                                                 &WriterData(), options.texture_folder_output,
                                                 options.format_code, direct_container_.get());
    direct_container_->AddVisitor(new PYRKVisitorColorMaterials(direct_container_.get()));
    direct_container_->AddVisitor(visitor);
    return *visitor;
}

JxCountedPtr<JxPartDefinition> AddPart(TestModel& model, const char16_t* name) {
    return OwnPart(model.AddProduct(name));
}

// Corners of a unit square in the xy plane, three numbers a point; the texture coordinates below
// hold two for each of the same points.
const std::vector<float> kSquarePoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<float> kSquareUvs = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f};

// Turns faces given by point numbers into the index layout of the tessellation. Normals run
// parallel to the points, so one offset serves both, and all channels of a face share the same
// texture coordinates.
JxCountedPtr<Jx3DTessData> MakeFaces(const std::vector<float>& points, const std::vector<TFace>& faces,
                                     const std::vector<float>& uvs) {
    TriangleSpec spec;
    spec.coordinates = points;
    spec.textureCoordinates = uvs;
    // One normal along z per point, which is right only for faces lying flat in xy.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        spec.normals.insert(spec.normals.end(), {0.0f, 0.0f, 1.0f});
    for (const TFace& face : faces) {
        FaceSpec face_spec;
        face_spec.kind = face.channels != 0 ? kJxFaceKindTexturedTriangles : kJxFaceKindTriangles;
        // Read before this face's indices are appended: after a face of six corners with one
        // channel, the next one starts at 18.
        face_spec.start = static_cast<std::uint32_t>(spec.indices.size());
        face_spec.triangles = static_cast<std::uint32_t>(face.corners.size() / 3);
        face_spec.styles = face.styles;
        face_spec.colors = face.colors;
        face_spec.textureCoordinateCount = face.channels;
        // Indices are offsets into flat arrays, three numbers a point and two a texture
        // coordinate: corner 2 with one channel gives 6, 4, 6.
        for (std::uint32_t corner : face.corners) {
            spec.indices.push_back(3 * corner);
            for (std::uint16_t r = 0; r < face.channels; ++r)
                spec.indices.push_back(2 * corner);
            spec.indices.push_back(3 * corner);
        }
        spec.faces.push_back(face_spec);
    }
    return MakeTriangles(spec);
}

// Each step needs the index returned by the one before: colour to material, picture to definition,
// both to the application, and that to the style. The indices a test compares later are kept in
// the result.
TTexturedStyle AddTexturedStyle(int picture_index, int mapping_attributes,
                                const JxCountedPtr<JxTextureTransformation>& transformation) {
    TTexturedStyle made;
    made.picture = picture_index;
    const int material = AddMaterial({.diffuse = AddColor(1, 1, 1)});
    const int definition = AddTextureDefinition(picture_index, mapping_attributes, transformation);
    made.application = AddTextureApplication(material, definition);
    made.style = AddMaterialStyle(made.application);
    return made;
}

// Four RGBA pixels with alpha 255, 128, 64 and 0, so a lost or altered alpha channel shows.
const std::vector<std::uint8_t> kPixels2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 0};

// The encoder's buffer belongs to the caller and is released with free, hence the copy into a
// vector first.
std::vector<std::uint8_t> PngOf(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::uint8_t* png = nullptr;
    std::int32_t size = 0;
    EXPECT_EQ(EncodeRgbaPng(rgba.data(), width, height, &png, &size), kPngEncoded);
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

// Writes an uncompressed 24-bit BMP; the alpha values of the input are dropped.
std::vector<std::uint8_t> BmpOf(const std::vector<std::uint8_t>& rgba, int width, int height) {
    // Rows are filled up to a multiple of four bytes: width 2 needs 6 and takes 8, so a 2x2
    // picture has 16 pixel bytes and a file of 70.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixel_bytes = row * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> bytes = {'B', 'M'};
    AppendLittleEndian(bytes, 54 + pixel_bytes, 4);
    AppendLittleEndian(bytes, 0, 4);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    AppendLittleEndian(bytes, 54, 4);
    AppendLittleEndian(bytes, 40, 4);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(width), 4);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(height), 4);
    AppendLittleEndian(bytes, 1, 2);
    AppendLittleEndian(bytes, 24, 2);
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, pixel_bytes, 4);
    for (int i = 0; i < 4; ++i)
        AppendLittleEndian(bytes, i < 2 ? 2835 : 0, 4);
    // Rows bottom up, blue first.
    for (int y = height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgba[4 * static_cast<std::size_t>(y * width + x)];
            bytes.insert(bytes.end(), {pixel[2], pixel[1], pixel[0]});
            written += 3;
        }
        for (; written < row; ++written)
            bytes.push_back(0);
    }
    return bytes;
}

std::vector<std::uint8_t> JpegOf(std::uint8_t seed) {
    const std::string file = SmallImage(TImageKind::kJpeg, seed);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

// A file that cannot be opened gives an empty vector, not a failure.
std::vector<std::uint8_t> FileBytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// For compressed embedded textures only, where assimp keeps the size in bytes in mWidth.
std::vector<std::uint8_t> TextureBytes(const aiTexture& texture) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(texture.pcData);
    return std::vector<std::uint8_t>(data, data + texture.mWidth);
}

std::string NameOf(const aiMaterial& material) {
    aiString name;
    EXPECT_EQ(material.Get(AI_MATKEY_NAME, name), aiReturn_SUCCESS);
    return name.C_Str();
}

// A missing key fails the test without ending it, and the colour stays at -1, which no valid
// colour has.
aiColor4D ColorOf(const aiMaterial& material, const char* key, unsigned type, unsigned index) {
    aiColor4D color(-1, -1, -1, -1);
    EXPECT_EQ(material.Get(key, type, index, color), aiReturn_SUCCESS) << key;
    return color;
}

void ExpectColor(const aiColor4D& color, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(color.r, r);
    EXPECT_FLOAT_EQ(color.g, g);
    EXPECT_FLOAT_EQ(color.b, b);
    EXPECT_FLOAT_EQ(color.a, a);
}

float FloatOf(const aiMaterial& material, const char* key, unsigned type, unsigned index) {
    float value = -1;
    EXPECT_EQ(material.Get(key, type, index, value), aiReturn_SUCCESS) << key;
    return value;
}

// Asks whether the key exists without failing the test, for properties that are expected to be
// absent.
bool HasProperty(const aiMaterial& material, const char* key, unsigned type, unsigned index) {
    const aiMaterialProperty* property = nullptr;
    return aiGetMaterialProperty(&material, key, type, index, &property) == aiReturn_SUCCESS;
}

// Looks at the first texture of the type only; a missing one gives a text that tests can compare
// like a file name.
std::string TextureFileOf(const aiMaterial& material, aiTextureType type) {
    aiString file;
    if (material.Get(AI_MATKEY_TEXTURE(type, 0), file) != aiReturn_SUCCESS)
        return "(none)";
    return file.C_Str();
}

const aiMaterial& MaterialOf(const aiScene& scene, unsigned mesh) {
    return *scene.mMaterials[scene.mMeshes[mesh]->mMaterialIndex];
}

// Copies into a standard vector, which gtest can compare and print.
std::vector<unsigned> ListOf(const JxTArray<unsigned>& list) {
    std::vector<unsigned> values;
    for (std::uint32_t i = 0; i < list.Count(); ++i)
        values.push_back(list[i]);
    return values;
}
