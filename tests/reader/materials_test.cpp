// Materials to display styles: opacity, Collada inversion, FBX rule, textures, sides, colours, counts.
#include "reader/materials.h"

#include "host/jx_global_data.h"
#include "tests/reader/texture_fixtures.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs ConvertMaterials on a built scene and reads the results back from the global tables. The
// conversion leaves one line-style index per material in style_table_, and Style follows that
// index. The tests that loop over cases convert several scenes with one table and still read
// Style(0), which works only because a conversion replaces the table's old entries.
class MaterialsTest : public TTextureTest {
protected:
    void Convert(const TTestScene& scene, bool is_dae = false, bool is_fbx = false) {
        EXPECT_EQ(
            ConvertMaterials(scene.Scene(), style_table_, cache_, ModelDirectory(), is_dae, is_fbx, false),
            0);
    }

    const JxCategory1LineStyle& Style(std::size_t material) const {
        // at() throws for a material the conversion gave no entry, so a short table fails the test
        // instead of reading past its end.
        return gJxGlobalData->lineStyles[static_cast<std::uint32_t>(style_table_.at(material))];
    }

    // The returned counted pointer holds its own reference, so the material stays alive while the
    // test reads it.
    static JxCountedPtr<JxMaterial> MaterialOf(const JxCategory1LineStyle& style) {
        JxCountedPtr<JxMaterial> material;
        style.GetMaterial(material);
        return material;
    }

    // Alpha and transparency of the style; the alpha reaches the style only when it is transparent.
    void ExpectAlpha(std::size_t material, int alpha, bool transparent) const {
        EXPECT_EQ(Style(material).IsTransparencyDefined(), transparent);
        // Without transparency the alpha argument is not compared, so a row's 255 or 0 is then
        // only informative.
        if (transparent) {
            EXPECT_EQ(Style(material).GetTransparency(), alpha);
        }
    }

    std::vector<std::int32_t> style_table_;
    TTextureCache cache_;
};

void SetOpacity(aiMaterial& material, float opacity) {
    // Assimp copies the value into the material, so the address of a parameter is enough.
    material.AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
}

TEST_F(MaterialsTest, TurnsOpacityIntoAlpha) {
    struct TCase {
        std::optional<float> opacity;
        int alpha;
        bool transparent;
    };
    // Alpha is opacity times 255, cut to a whole number and kept within 0 to 255: 0.5 gives 127.5
    // and so 127, and 1.004 gives about 256 and so 255. A missing opacity and NaN both end opaque.
    const TCase cases[] = {
        {std::nullopt, 255, false},
        {1.0f, 255, false},
        {0.5f, 127, true},
        {0.0f, 0, true},
        {1.004f, 255, false},
        {-0.2f, 0, true},
        {std::numeric_limits<float>::quiet_NaN(), 255, false},
    };
    for (const TCase& row : cases) {
        // -99 marks the case without an opacity in the failure trace.
        SCOPED_TRACE(row.opacity ? *row.opacity : -99.0f);
        TTestScene scene;
        aiMaterial& material = scene.AddMaterial();
        if (row.opacity)
            SetOpacity(material, *row.opacity);
        Convert(scene);
        ExpectAlpha(0, row.alpha, row.transparent);
    }
}

TEST_F(MaterialsTest, InvertsColladaOpacityWhenHalfTheMaterialsAreFullyTransparent) {
    struct TCase {
        std::vector<float> opacities;
        bool is_dae;
        std::vector<int> alphas;
        std::vector<bool> transparent;
    };
    // In the first row one of two materials has opacity 0, which is half, so the opacities are
    // inverted: 0 becomes 255, and 0.5 gives 127 either way. In the second row only one of four is
    // 0, so nothing is inverted. The last row repeats the first without the Collada flag and keeps
    // 0 as 0.
    const TCase cases[] = {
        {{0.0f, 0.5f}, true, {255, 127}, {false, true}},
        {{0.0f, 1.0f, 1.0f, 1.0f}, true, {0, 255, 255, 255}, {true, false, false, false}},
        {{0.0f}, true, {255}, {false}},
        {{0.0f, 0.5f}, false, {0, 127}, {true, true}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(testing::Message() << row.opacities.size() << " materials, is_dae " << row.is_dae);
        TTestScene scene;
        for (float opacity : row.opacities)
            SetOpacity(scene.AddMaterial(), opacity);
        Convert(scene, row.is_dae);
        for (std::size_t i = 0; i < row.opacities.size(); ++i)
            ExpectAlpha(i, row.alphas[i], row.transparent[i]);
    }
}

TEST_F(MaterialsTest, KeepsFbxMaterialsWithSpecularTextureAndWhiteTransparencyOpaque) {
    WriteModelFile("s.png", SmallImage(TImageKind::kPng));
    // The same material is converted twice and only the flag differs. As FBX, the specular texture
    // with the white transparent colour overrides the opacity; otherwise 0.2 gives 0.2 * 255 = 51.
    for (bool is_fbx : {true, false}) {
        SCOPED_TRACE(is_fbx);
        TTestScene scene;
        aiMaterial& material = scene.AddMaterial();
        SetTexture(material, aiTextureType_SPECULAR, "s.png");
        const aiColor4D white(1.0f, 1.0f, 1.0f, 1.0f);
        material.AddProperty(&white, 1, AI_MATKEY_COLOR_TRANSPARENT);
        SetOpacity(material, 0.2f);
        Convert(scene, false, is_fbx);
        if (is_fbx)
            ExpectAlpha(0, 255, false);
        else
            ExpectAlpha(0, 51, true);
    }
}

TEST_F(MaterialsTest, NamesTheTextureApplicationOnlyWhenTheDiffusePictureLoads) {
    WriteModelFile("d.png", SmallImage(TImageKind::kPng));
    WriteModelFile("n.png", SmallImage(TImageKind::kPng));
    TTestScene scene;
    aiMaterial& normal_only = scene.AddMaterial();
    SetTexture(normal_only, aiTextureType_NORMALS, "n.png");
    aiMaterial& found = scene.AddMaterial();
    SetTexture(found, aiTextureType_DIFFUSE, "d.png");
    aiMaterial& missing = scene.AddMaterial();
    SetTexture(missing, aiTextureType_DIFFUSE, "missing.png");
    // A diffuse texture that names a folder fails like a missing one, without an exception.
    aiMaterial& folder = scene.AddMaterial();
    SetTexture(folder, aiTextureType_DIFFUSE, "");
    // With opacity 0 everywhere, transparency depends on the textures alone. It is defined only
    // for the material whose diffuse picture loads. The other three name a texture but get no
    // diffuse picture, and stay without it, unlike the untextured material of opacity 0 in
    // TurnsOpacityIntoAlpha.
    for (unsigned i = 0; i < scene.Scene().mNumMaterials; ++i)
        SetOpacity(*scene.Scene().mMaterials[i], 0.0f);
    EXPECT_NO_THROW(Convert(scene));

    EXPECT_FALSE(MaterialOf(Style(0))->IsTextureApplication());
    ExpectAlpha(0, 0, false);
    EXPECT_TRUE(MaterialOf(Style(1))->IsTextureApplication());
    ExpectAlpha(1, 0, true);
    for (std::size_t plain : {2, 3}) {
        SCOPED_TRACE(plain);
        EXPECT_FALSE(MaterialOf(Style(plain))->IsTextureApplication());
        ExpectAlpha(plain, 0, false);
    }
}

TEST_F(MaterialsTest, SetsTheSidednessBits) {
    struct TCase {
        std::optional<int> two_sided;
        int bits;
    };
    // A missing property acts like two-sided: both leave the low four bits 0. Only an explicit 0
    // sets the three bits of 0x7.
    for (const TCase& row : {TCase{std::nullopt, 0x0}, TCase{0, 0x7}, TCase{1, 0x0}}) {
        SCOPED_TRACE(row.two_sided.value_or(-1));
        TTestScene scene;
        aiMaterial& material = scene.AddMaterial();
        if (row.two_sided)
            material.AddProperty(&*row.two_sided, 1, AI_MATKEY_TWOSIDED);
        Convert(scene);
        EXPECT_EQ(Style(0).flags & 0x0F, row.bits);
        EXPECT_TRUE(Style(0).GetStyleFlag());
        EXPECT_EQ(Style(0).width, 0.1f);
    }
}

TEST_F(MaterialsTest, MakesTheMaterialFromItsFourColours) {
    TTestScene scene;
    scene.AddMaterial();
    aiMaterial& coloured = scene.AddMaterial();
    // Out-of-range parts are clamped, 2.0 to 1 and -0.5 to 0. The fourth value does not enter the
    // colour table; it becomes the material's diffuseAlpha.
    const aiColor4D diffuse(2.0f, -0.5f, 0.3f, 0.5f);
    coloured.AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const float shininess = 40.0f;
    coloured.AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    // A lone 0xE9 at the end is not valid UTF-8, yet the name must come out with U+00E9, the
    // character that byte has in Latin-1.
    aiString name("caf\xE9");
    coloured.AddProperty(&name, AI_MATKEY_NAME);
    Convert(scene);

    // Specular, ambient, diffuse, emissive: the defaults, then the second material's colours.
    const std::vector<float> expected = {0, 0, 0, 0.2f, 0.2f, 0.2f, 0, 0, 0,    0, 0, 0,
                                         0, 0, 0, 0.2f, 0.2f, 0.2f, 1, 0, 0.3f, 0, 0, 0};
    // The table is a flat list of floats: 2 materials * 4 colours * 3 parts = 24. A colour's index
    // is the offset of its first float, so the second material's diffuse is at 12 + 6 = 18.
    ASSERT_EQ(gJxGlobalData->colors.Count(), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(gJxGlobalData->colors[i], expected[i]) << i;

    auto plain = MaterialOf(Style(0));
    EXPECT_EQ(plain->specularColor, 0);
    EXPECT_EQ(plain->ambientColor, 3);
    EXPECT_EQ(plain->diffuseColor, 6);
    EXPECT_EQ(plain->emissiveColor, 9);
    EXPECT_EQ(plain->GetShininess(), 15.0f);
    for (float alpha : {plain->ambientAlpha, plain->diffuseAlpha, plain->emissiveAlpha, plain->specularAlpha})
        EXPECT_EQ(alpha, 1.0f);
    // A material without a name leaves the style's name null, not empty.
    EXPECT_EQ(Style(0).GetName(), nullptr);

    auto named = MaterialOf(Style(1));
    EXPECT_EQ(named->diffuseColor, 18);
    EXPECT_EQ(named->diffuseAlpha, 0.5f);
    EXPECT_EQ(named->GetShininess(), 40.0f);
    EXPECT_EQ(std::u16string(named->GetName()), u"caf\u00E9");
    EXPECT_EQ(std::u16string(Style(1).GetName()), u"caf\u00E9");
}

TEST_F(MaterialsTest, AddsTheSameEntriesForEveryMaterial) {
    TTestScene empty;
    // An old entry shows that a scene without materials leaves the table untouched instead of
    // clearing it.
    style_table_ = {5};
    Convert(empty);
    EXPECT_EQ(style_table_, std::vector<std::int32_t>{5});
    EXPECT_EQ(gJxGlobalData->colors.Count(), 0u);
    EXPECT_EQ(gJxGlobalData->lineStyles.Count(), 0u);
    EXPECT_EQ(gJxGlobalData->linePatterns.Count(), 0u);

    // Styles past 0x7FFF keep their index as an unsigned 16-bit value.
    const JxCategory1LineStyle filler;
    // 0x8000 fillers use up indices 0 to 0x7FFF, so the next style gets 0x8000, which would turn
    // negative if read as a signed 16-bit value.
    for (int i = 0; i < 0x8000; ++i)
        gJxGlobalData->lineStyles.Add(filler);
    TTestScene scene;
    scene.AddMaterial();
    scene.AddMaterial();
    // Three old entries against two materials: the table must shrink to the new ones.
    style_table_ = {9, 9, 9};
    Convert(scene);
    EXPECT_EQ(style_table_, (std::vector<std::int32_t>{0x8000, 0x8001}));
    EXPECT_EQ(gJxGlobalData->colors.Count(), 2u * 4 * 3);
    EXPECT_EQ(gJxGlobalData->materials.Count(), 2u);
    EXPECT_EQ(gJxGlobalData->linePatterns.Count(), 2u);
    EXPECT_EQ(gJxGlobalData->lineStyles.Count(), 0x8002u);
    // Pattern indices count on their own. The fillers added styles but no patterns, so the style
    // at 0x8000 still has pattern 0.
    EXPECT_EQ(Style(0).GetLinePatternIndex(), 0);
    EXPECT_EQ(Style(1).GetLinePatternIndex(), 1);
    const JxLinePattern& pattern = gJxGlobalData->linePatterns[1];
    ASSERT_EQ(pattern.lengths.Count(), 2u);
    EXPECT_EQ(pattern.lengths[0], 10000.0f);
    EXPECT_EQ(pattern.lengths[1], 0.0f);
}

} // namespace
