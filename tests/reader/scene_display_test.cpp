// Lights, cameras and the default display style on the root occurrence; the reader's colours and pattern.
#include "reader/scene_display.h"

#include "reader/reader_colors.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/support/ai_scene_builder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

std::unique_ptr<aiLight> MakeLight(const char* name, aiLightSourceType type = aiLightSource_POINT) {
    auto light = std::make_unique<aiLight>();
    light->mName.Set(name);
    light->mType = type;
    return light;
}

std::unique_ptr<aiCamera> MakeAiCamera(const char* name) {
    auto camera = std::make_unique<aiCamera>();
    camera->mName.Set(name);
    return camera;
}

// The numbered names let the tests check order as well as count: two lights are "light0" and
// "light1".
std::unique_ptr<aiScene> MakeDisplayScene(unsigned lights, unsigned cameras) {
    TAiSceneParts parts;
    for (unsigned i = 0; i < lights; ++i)
        parts.lights.push_back(MakeLight(("light" + std::to_string(i)).c_str()));
    for (unsigned i = 0; i < cameras; ++i)
        parts.cameras.push_back(MakeAiCamera(("camera" + std::to_string(i)).c_str()));
    return MakeAiScene(std::move(parts));
}

std::u16string NameOf(const JxPRCBase& entity) {
    return entity.GetName() != nullptr ? std::u16string(entity.GetName()) : u"<none>";
}

// Keeps the order of the record and gives an empty list for a record without lights, so one
// comparison covers both cases.
std::vector<std::u16string> LightNames(const JxSceneDisplayParameters& parameters) {
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0; i < parameters.lights.Count(); ++i)
        names.push_back(NameOf(*parameters.lights[i]));
    return names;
}

// The style at index: colour -1, the pattern {10000, 0}, width 0.1, no transparency, two-sided.
void ExpectDefaultStyle(std::uint32_t index) {
    const JxCategory1LineStyle& style = gJxGlobalData->lineStyles[index];
    EXPECT_FALSE(style.IsMaterial());
    EXPECT_EQ(style.GetColorIndex(), -1);
    EXPECT_EQ(style.width, 0.1f);
    EXPECT_FALSE(style.IsTransparencyDefined());
    EXPECT_EQ(style.flags & 0xF, 0);
    // The style holds only an index, so the pattern is looked up in the second global table.
    const JxLinePattern& pattern =
        gJxGlobalData->linePatterns[static_cast<std::uint32_t>(style.GetLinePatternIndex())];
    // Protects the two element reads below. A failure returns from this helper only, and the
    // calling test goes on.
    ASSERT_EQ(pattern.lengths.Count(), 2u);
    EXPECT_EQ(pattern.lengths[0], 10000.0f);
    EXPECT_EQ(pattern.lengths[1], 0.0f);
    EXPECT_EQ(pattern.phase, 0.0f);
    EXPECT_TRUE(pattern.realLength);
}

using SceneDisplay = ReaderKernelTest;

TEST_F(SceneDisplay, NeitherLightsNorCamerasGiveOneEmptyRecordAndTheDefaultStyle) {
    auto scene = MakeDisplayScene(0, 0);
    JxCountedPtr<JxProductOccurrence> root = MakeOccurrence();
    EXPECT_EQ(MakeSceneDisplay(*scene, *root), 0);

    ASSERT_EQ(root->displayParameters.Count(), 1u);
    EXPECT_EQ(root->displayParameters.Capacity(), 1u);
    const JxSceneDisplayParameters& record = root->displayParameters[0];
    EXPECT_EQ(record.flag, 0);
    // Both indices stay 0xFFFF although the default style is made and stands at index 0: without a
    // camera the record does not refer to it.
    EXPECT_EQ(record.styleIndices[0], 0xFFFF);
    EXPECT_EQ(record.styleIndices[1], 0xFFFF);
    EXPECT_EQ(record.lights.Count(), 0u);
    EXPECT_TRUE(record.camera.IsNull());
    EXPECT_EQ(root->cameras.Count(), 0u);

    EXPECT_EQ(gJxGlobalData->linePatterns.Count(), 1u);
    // The style is made even when the scene has nothing to display.
    ASSERT_EQ(gJxGlobalData->lineStyles.Count(), 1u);
    ExpectDefaultStyle(0);
}

TEST_F(SceneDisplay, LightsWithoutCameraGoIntoOneRecord) {
    auto scene = MakeDisplayScene(3, 0);
    JxCountedPtr<JxProductOccurrence> root = MakeOccurrence();
    EXPECT_EQ(MakeSceneDisplay(*scene, *root), 0);
    ASSERT_EQ(root->displayParameters.Count(), 1u);
    // All three lights share the single record, in the scene's order.
    EXPECT_EQ(LightNames(root->displayParameters[0]),
              (std::vector<std::u16string>{u"light0", u"light1", u"light2"}));
    EXPECT_TRUE(root->displayParameters[0].camera.IsNull());
}

TEST_F(SceneDisplay, EachCameraGetsARecordAndTheFirstTheLights) {
    auto scene = MakeDisplayScene(2, 3);
    JxCountedPtr<JxProductOccurrence> root = MakeOccurrence();
    EXPECT_EQ(MakeSceneDisplay(*scene, *root), 0);

    // One style for three cameras: the records share its index instead of adding a style each.
    ASSERT_EQ(gJxGlobalData->lineStyles.Count(), 1u);
    const auto& records = root->displayParameters;
    ASSERT_EQ(records.Count(), 3u);
    EXPECT_EQ(records.Capacity(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // A record with a camera has flag 1, against 0 for the empty record of a scene with
        // neither lights nor cameras.
        EXPECT_EQ(records[i].flag, 1);
        ExpectDefaultStyle(records[i].styleIndices[0]);
        EXPECT_EQ(records[i].styleIndices[1], records[i].styleIndices[0]);
        // Builds the digit from the index, which works for fewer than ten cameras.
        EXPECT_EQ(NameOf(*records[i].camera), u"camera" + std::u16string(1, char16_t(u'0' + i)));
        std::vector<std::u16string> lights;
        // Later records are compared with an empty list, so lights repeated for each camera would
        // fail here.
        if (i == 0)
            lights = {u"light0", u"light1"};
        EXPECT_EQ(LightNames(records[i]), lights);
    }
    ASSERT_EQ(root->cameras.Count(), 3u);
    // The occurrence's own camera list and the records must point to the same objects, not to
    // equal copies.
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(root->cameras[i], records[i].camera);
}

// The doubles a light was built with, by its class.
std::vector<double> DoublesOf(const JxLight& light) {
    // The order of the values is a contract with the table of LightKinds: a spot light gives
    // direction, cone angle, intensity, position and then attenuation. A class not named here
    // gives an empty list, as the ambient rows expect.
    if (auto* d = dynamic_cast<const JxDirectionalLight*>(&light))
        return {d->direction[0], d->direction[1], d->direction[2], d->intensity};
    if (auto* p = dynamic_cast<const JxPointLight*>(&light))
        return {p->position[0],    p->position[1],    p->position[2],
                p->attenuation[0], p->attenuation[1], p->attenuation[2]};
    if (auto* s = dynamic_cast<const JxSpotLight*>(&light))
        return {s->direction[0],   s->direction[1],   s->direction[2],  s->coneAngle,
                s->intensity,      s->position[0],    s->position[1],   s->position[2],
                s->attenuation[0], s->attenuation[1], s->attenuation[2]};
    return {};
}

struct LightKindRow {
    const char* name;
    aiLightSourceType type;
    int class_id;
    std::vector<double> doubles;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of its
// raw bytes.
void PrintTo(const LightKindRow& row, std::ostream* out) {
    *out << row.name;
}

class LightKinds : public ReaderKernelTest, public ::testing::WithParamInterface<LightKindRow> {};

// Every kind receives the same full set of values, so a row also shows which of them its class
// leaves out: a directional light keeps no position, a point light no direction.
TEST_P(LightKinds, BuildTheKernelLightWithAssimpsFrames) {
    auto light = MakeLight("lamp", GetParam().type);
    light->mPosition = aiVector3D(1, 2, 3);
    light->mDirection = aiVector3D(0, 0, -1);
    light->mAttenuationConstant = 0.5f;
    light->mAttenuationLinear = 0.25f;
    light->mAttenuationQuadratic = 0.125f;
    light->mAngleInnerCone = 0.2f;
    light->mAngleOuterCone = 0.6f;
    std::unique_ptr<JxLight> made;
    EXPECT_EQ(ConvertLight(*light, made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassId(), GetParam().class_id);
    EXPECT_EQ(DoublesOf(*made), GetParam().doubles);
    // No counted pointer has taken the light yet; the unique_ptr is its sole owner.
    EXPECT_EQ(made->referenceCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SceneDisplay, LightKinds,
    ::testing::Values(
        LightKindRow{"Undefined", aiLightSource_UNDEFINED, JxAmbientLight::kClassId, {}},
        LightKindRow{"Directional", aiLightSource_DIRECTIONAL, JxDirectionalLight::kClassId, {0, 0, -1, 1.0}},
        LightKindRow{"Point", aiLightSource_POINT, JxPointLight::kClassId, {1, 2, 3, 0.5, 0.25, 0.125}},
        // The cone angles are added as floats before they are widened.
        LightKindRow{"Spot",
                     aiLightSource_SPOT,
                     JxSpotLight::kClassId,
                     {0, 0, -1, double(0.2f + 0.6f) * 0.5, 1.0, 1, 2, 3, 0.5, 0.25, 0.125}},
        LightKindRow{"Ambient", aiLightSource_AMBIENT, JxAmbientLight::kClassId, {}},
        LightKindRow{"Area", aiLightSource_AREA, JxAmbientLight::kClassId, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneDisplay, LightColorsEnterTheTableDiffuseFirstAndClamped) {
    auto light = MakeLight("lamp", aiLightSource_AREA);
    // Above the range, so it must be stored as 1.
    light->mColorDiffuse = aiColor3D(1.5f, 0, 0);
    // A NaN, as a file's "nan" reads, is no colour either.
    light->mColorAmbient = aiColor3D(std::numeric_limits<float>::quiet_NaN(), -0.2f, 0);
    // Every ordered comparison with a NaN is false, so a clamp that merely tests for too small or
    // too large could let it through. Both signs are tried.
    light->mColorSpecular = aiColor3D(0, -std::numeric_limits<float>::quiet_NaN(), 1);
    std::unique_ptr<JxLight> made;
    ASSERT_EQ(ConvertLight(*light, made), 0);

    const JxTArray<float>& colors = gJxGlobalData->colors;
    // Nine floats, three for each colour: diffuse, then ambient, then specular, with both NaNs and
    // the -0.2 stored as 0.
    EXPECT_EQ(std::vector<float>(colors.Data(), colors.Data() + colors.Count()),
              (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(ColorAt(made->ambientColor), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(ColorAt(made->diffuseColor), (std::vector<float>{1, 0, 0}));
    // A light holds the position of a colour's first float, not the number of the colour, so
    // specular, the third one, has to be 6 here.
    EXPECT_EQ(ColorAt(made->specularColor), (std::vector<float>{0, 0, 1}));
}

TEST_F(SceneDisplay, CameraWidensAssimpsValuesAndAddsTheFixedOnes) {
    auto camera = MakeAiCamera("view");
    camera->mPosition = aiVector3D(1, 2, 3);
    // The look-at point passes through as it is; it is not made relative to the position.
    camera->mLookAt = aiVector3D(4, 5, 6.5f);
    camera->mUp = aiVector3D(0, 1, 0);
    camera->mHorizontalFOV = 0.7f;
    camera->mAspect = 1.5f;
    JxCountedPtr<JxCamera> made = ConvertCamera(camera.get());
    ASSERT_FALSE(made.IsNull());
    EXPECT_EQ(std::vector<double>(made->position, made->position + 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(made->lookAt, made->lookAt + 3), (std::vector<double>{4, 5, 6.5}));
    EXPECT_EQ(std::vector<double>(made->up, made->up + 3), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(made->firstValue, 1.0);
    // 0.7f widened to double differs from the literal 0.7, so the expected value is widened in the
    // same way.
    EXPECT_EQ(made->fieldOfView, double{0.7f});
    EXPECT_EQ(made->aspectRatio, 1.5);
    EXPECT_EQ(made->nearDistance, 0.0);
    // The near and far distances are fixed: Assimp's own clip planes, left at their defaults here,
    // do not reach the kernel camera.
    EXPECT_EQ(made->farDistance, 24690.0);
    EXPECT_EQ(made->lastValue, 1.0);
    EXPECT_FALSE(made->flags[0]);
    EXPECT_FALSE(made->flags[1]);
    EXPECT_EQ(NameOf(*made), u"view");

    // A null camera gives a null pointer, not a camera with default values.
    EXPECT_TRUE(ConvertCamera(nullptr).IsNull());
}

using ReaderColors = ReaderKernelTest;

TEST_F(ReaderColors, AddColorClampsBothFormsAndGivesTheIndexTwice) {
    const float rgb[3] = {-0.5f, 0.25f, 3.0f};
    // A start value that is no valid index, so an output left unwritten shows.
    std::int32_t first = -7;
    // The macro binds its arguments by reference, so first is read after the call has written it.
    // The returned index and the output must agree.
    EXPECT_EQ(AddColor(rgb, first), first);
    std::int32_t second = -7;
    // The form taking doubles gets a value far outside the range of a float, which must still end
    // as 0.
    EXPECT_EQ(AddColor(2.0, 0.5, -1e300, second), second);
    // Also rules out that both outputs kept the -7 they started with.
    EXPECT_NE(first, second);
    const JxTArray<float>& colors = gJxGlobalData->colors;
    EXPECT_EQ(std::vector<float>(colors.Data(), colors.Data() + colors.Count()),
              (std::vector<float>{0, 0.25f, 1, 1, 0.5f, 0}));
}

} // namespace
