// Scene-building traversals of stand-in models for the writer's tests: callbacks recorded, output in a
// scratch directory, the kernel's live objects checked at the end.
#pragma once

#include "base/format_codes.h"
#include "host/jx_visitors.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/message_support.h"
#include "tests/support/recording_report.h"
#include "tests/support/test_writer_data.h"
#include "writer/visitor_occurrence.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the recording callbacks saw, formatted.
struct TRecordedCalls {
    std::vector<std::u16string> errors;
    std::vector<std::u16string> warnings;
    int sources_given = 0; // errors and warnings with a non-null source
    std::vector<std::uint32_t> positions;
};
extern TRecordedCalls gRecorded;

struct TSceneOptions {
    int format_code = FormatObj;
    bool texture_folder_output = false;
    bool with_report = true;
    // Added before the scene-building visitor, after the transformation and cascaded-attribute ones.
    std::function<PYRKVisitor*(PYRKVisitorContainer*)> extra_visitor = {};
};

class SceneBuildTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Traverses model_ as a write does: transformation, cascaded attributes, then the scene-building visitor.
    std::unique_ptr<aiScene> Build(const TSceneOptions& options = {});
    // A visitor over scene for direct calls, in a container with a cascaded-attribute visitor that has
    // entered nothing; it lives until the next call or the end of the test.
    TAssimpVisitorOccurrence& MakeVisitor(aiScene& scene, const TSceneOptions& options = {});

    // Writer data with the output <scratch>/out/model.obj and the texture folder.
    void SetTextureFolder(const char* folder);
    [[nodiscard]] std::string OutputDirectory() const { return scratch_->Sub("out"); }
    [[nodiscard]] std::string TemporaryDirectory() const { return scratch_->Sub("tmp"); }
    [[nodiscard]] JxAIModelFileWriterData& WriterData() { return **writer_data_; }

    std::unique_ptr<TScratchDirectory> scratch_;
    std::unique_ptr<TScopedEnvironment> temporary_directory_;
    std::unique_ptr<TestWriterData<>> writer_data_;
    RecordingReport report_;
    TestModel model_;
    std::unique_ptr<PYRKVisitorContainer> direct_container_;
    std::int64_t live_objects_ = 0;
};

// A part of a new top-level occurrence of the model, without a placement (so merged into the root).
JxCountedPtr<JxPartDefinition> AddPart(TestModel& model, const char16_t* name = u"part");

// Faces over points (x, y, z in turn) with the normal (0, 0, 1) at every point. Each corner names a point;
// with channels > 0 the face is textured and every channel of a corner takes the (u, v) pair of its point
// from uvs.
struct TFace {
    std::vector<std::uint32_t> corners = {}; // three a triangle
    std::vector<std::uint16_t> styles = {};  // line-style indices: one for the face, or one a triangle
    std::vector<std::uint8_t> colors = {};   // the flag byte, then the corners' colours
    std::uint16_t channels = 0;
};
JxCountedPtr<Jx3DTessData> MakeFaces(const std::vector<float>& points, const std::vector<TFace>& faces,
                                     const std::vector<float>& uvs = {});
// The unit square's corners 0 (0, 0), 1 (1, 0), 2 (1, 1), 3 (0, 1) at z 0, and a (u, v) for each.
extern const std::vector<float> kSquarePoints;
extern const std::vector<float> kSquareUvs;

// A textured style: a plain material, a picture, its definition (mapping bits) and an application of it;
// the line-style index. The application's material-table index goes to application.
struct TTexturedStyle {
    std::uint16_t style = 0;
    int application = -1;
    int picture = -1;
};
TTexturedStyle AddTexturedStyle(int picture_index, int mapping_attributes = 1,
                                const JxCountedPtr<JxTextureTransformation>& transformation = {});

// Pixels and their PNG file, for pictures of each kind.
std::vector<std::uint8_t> PngOf(const std::vector<std::uint8_t>& rgba, int width, int height);
// A 24-bit BMP file of RGBA pixels (alpha dropped).
std::vector<std::uint8_t> BmpOf(const std::vector<std::uint8_t>& rgba, int width, int height);
// A 2 x 2 JPEG file of four distinct colours; seed changes them (and the bytes).
std::vector<std::uint8_t> JpegOf(std::uint8_t seed = 0);
// A 2 x 2 RGBA image with four distinct colours.
extern const std::vector<std::uint8_t> kPixels2x2;

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> FileBytesOf(const std::string& path);
// The texture's bytes as they lie in pcData.
std::vector<std::uint8_t> TextureBytes(const aiTexture& texture);

// Material values; the getters fail the test when the property is missing.
std::string NameOf(const aiMaterial& material);
aiColor4D ColorOf(const aiMaterial& material, const char* key, unsigned type = 0, unsigned index = 0);
float FloatOf(const aiMaterial& material, const char* key, unsigned type = 0, unsigned index = 0);
bool HasProperty(const aiMaterial& material, const char* key, unsigned type = 0, unsigned index = 0);
// Expects each component of color to be (as floats) the one given.
void ExpectColor(const aiColor4D& color, float r, float g, float b, float a);
// The "$tex.file" of that type, or "(none)".
std::string TextureFileOf(const aiMaterial& material, aiTextureType type);
// The material of the mesh.
const aiMaterial& MaterialOf(const aiScene& scene, unsigned mesh);

// A bucket's texture-index list as a vector.
std::vector<unsigned> ListOf(const JxTArray<unsigned>& list);
