// The scene's materials: the kinds, reuse by style key, texture slots, glTF values and the glTF alpha.
#include "tests/writer/scene_build_support.h"

#include <assimp/GltfMaterial.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Checks which properties a visitor writes into an aiMaterial for a style index, a kind, an alpha
// and an output format, and when it hands back a material made before. Tests fill the global
// colour, material and picture tables, then ask for a material and read its properties back
// through Assimp's keys. Texture references depend on order: a chain's pictures have to be
// exported before a material can point at them, and the last test covers a material made too early
// for that. The fixture owns the latest scene, so a material reference taken from it lives until
// the next request.
class Materials : public SceneBuildTest {
protected:
    // The material made for one request on a fresh scene.
    const aiMaterial& MaterialFor(std::int32_t style_index, int is_material, float alpha,
                                  int format_code = FormatObj) {
        // Replacing the scene destroys the previous one with its materials, so a caller has to
        // finish with an earlier reference before asking for the next material.
        scene_ = std::make_unique<aiScene>();
        TAssimpVisitorOccurrence& visitor = MakeVisitor(*scene_, {.format_code = format_code});
        // 99 is no index this scene can give, so a visitor that returns true without writing the
        // index fails the check for 0.
        unsigned index = 99;
        EXPECT_TRUE(visitor.FindOrCreateMaterial(style_index, is_material, alpha, index));
        EXPECT_EQ(index, 0u);
        return *scene_->mMaterials[0];
    }
    // The material of a texture application whose pictures were exported (embedded) first.
    const aiMaterial& TexturedMaterialFor(int application) {
        scene_ = std::make_unique<aiScene>();
        TAssimpVisitorOccurrence& visitor = MakeVisitor(*scene_);
        JxTArray<unsigned> textures;
        JxObjectArray<JxMatrix> uv_transforms;
        // This goes before the material request because a new material refers only to pictures
        // already exported, as "*0", "*1" and so on. The other way round it would be made without
        // any reference.
        visitor.ExportTextureChain(application, textures, uv_transforms, false);
        unsigned index = 99;
        // A texture application is an entry of the material table, hence the kind 1. The alpha of
        // 1 keeps an opacity property out of the result.
        EXPECT_TRUE(visitor.FindOrCreateMaterial(application, 1, 1.0f, index));
        return *scene_->mMaterials[index];
    }

    std::unique_ptr<aiScene> scene_;
};

// "type:file" for every "$tex.file" and "type" for every "$tex.blend", in property order.
std::vector<std::string> TextureProperties(const aiMaterial& material) {
    // Keeping the order of mProperties lets a test check the order of writing as well as the
    // slots. The number is the aiTextureType, so "file 1:*0" is a diffuse reference to embedded
    // texture 0.
    std::vector<std::string> found;
    for (unsigned i = 0; i < material.mNumProperties; ++i) {
        const aiMaterialProperty& property = *material.mProperties[i];
        const std::string key = property.mKey.C_Str();
        if (key == _AI_MATKEY_TEXTURE_BASE)
            found.push_back("file " + std::to_string(property.mSemantic) + ":" +
                            TextureFileOf(material, static_cast<aiTextureType>(property.mSemantic)));
        else if (key == _AI_MATKEY_TEXBLEND_BASE) {
            // The stored type is checked on the property itself because Get converts between
            // number types and would accept a float 0 as well.
            int blend = -1;
            EXPECT_EQ(property.mType, aiPTI_Integer);
            EXPECT_EQ(material.Get(_AI_MATKEY_TEXBLEND_BASE, property.mSemantic, 0, blend), aiReturn_SUCCESS);
            EXPECT_EQ(blend, 0);
            found.push_back("blend " + std::to_string(property.mSemantic));
        }
    }
    return found;
}

TEST_F(Materials, DefaultMaterialHoldsNameAndDiffuseOnly) {
    for (int is_material : {0, 1}) {
        // The alpha of 0.25 ends up in the diffuse colour alone: a count of two properties leaves
        // no room for an opacity. At index -1 the kind makes no difference.
        const aiMaterial& material = MaterialFor(-1, is_material, 0.25f);
        EXPECT_EQ(material.mNumProperties, 2u);
        EXPECT_EQ(NameOf(material), "Material_default");
        ExpectColor(ColorOf(material, AI_MATKEY_COLOR_DIFFUSE), 0.5f, 0.5f, 0.5f, 0.25f);
    }
}

TEST_F(Materials, ColorMaterialsTakeTheTableOrGrey) {
    for (int i = 0; i < 4; ++i)
        AddColor(0.1f, 0.2f, 0.3f);
    // The table may hold what a colour object would clamp.
    JxTArray<float>& colors = gJxGlobalData->colors;
    // A colour index is the offset of the colour's first float, so index 9 is the fourth colour
    // and these three lines rewrite it. The material has to bring 1.5 down to 1 and -0.2 up to 0.
    colors[9] = 1.5f;
    colors[10] = -0.2f;
    colors[11] = 0.3f;
    const float grey = 191.0f / 255.0f;
    struct TCase {
        std::int32_t index;
        float alpha;
        const char* name;
        std::array<float, 3> diffuse;
    };
    // Only the offset of a colour's first float finds a colour. With 12 floats in the table, 4
    // lies inside it but between two starts, -5 lies before it and 12 just past it. These three
    // give grey, while the name still carries the index that was asked for.
    const TCase cases[] = {
        {9, 1.0f, "Color_9", {1.0f, 0.0f, 0.3f}},   {9, 0.5f, "Color_9", {1.0f, 0.0f, 0.3f}},
        {4, 1.0f, "Color_4", {grey, grey, grey}},   {-5, 1.0f, "Color_-5", {grey, grey, grey}},
        {12, 1.0f, "Color_12", {grey, grey, grey}}, {0, 1.0f, "Color_0", {0.1f, 0.2f, 0.3f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const aiMaterial& material = MaterialFor(c.index, 0, c.alpha);
        EXPECT_EQ(NameOf(material), c.name);
        ExpectColor(ColorOf(material, AI_MATKEY_COLOR_DIFFUSE), c.diffuse[0], c.diffuse[1], c.diffuse[2],
                    c.alpha);
        // An opacity of 1 is left out, not written, so a missing property stands for opaque.
        EXPECT_EQ(HasProperty(material, AI_MATKEY_OPACITY), c.alpha != 1.0f);
        if (c.alpha != 1.0f) {
            EXPECT_FLOAT_EQ(FloatOf(material, AI_MATKEY_OPACITY), c.alpha);
        }
        ExpectColor(ColorOf(material, AI_MATKEY_COLOR_AMBIENT), 0.2f, 0.2f, 0.2f, 1.0f);
        EXPECT_EQ(FloatOf(material, AI_MATKEY_SHININESS), 0.0f);
        int shading = -1;
        EXPECT_EQ(material.Get(AI_MATKEY_SHADING_MODEL, shading), aiReturn_SUCCESS);
        EXPECT_EQ(shading, aiShadingMode_Gouraud);
    }
}

TEST_F(Materials, MaterialsComeFromTheMaterialTable) {
    const int red = AddColor(1, 0, 0);
    const int green = AddColor(0, 1, 0);
    // The first two alphas belong to ambient and diffuse and are multiplied by the alpha of the
    // request: 0.5 * 0.5 = 0.25 and 0.8 * 0.5 = 0.4. The opacity takes the request's 0.5
    // unchanged.
    const int plain = AddMaterial({.ambient = red, .diffuse = green, .alphas = {0.5f, 0.8f, 1.0f, 1.0f}});
    const int shiny = AddMaterial({.specular = red, .shininess = 20.0f});

    const aiMaterial& first = MaterialFor(plain, 1, 0.5f);
    EXPECT_EQ(NameOf(first), "Material_" + std::to_string(plain));
    ExpectColor(ColorOf(first, AI_MATKEY_COLOR_AMBIENT), 1, 0, 0, 0.25f);
    ExpectColor(ColorOf(first, AI_MATKEY_COLOR_DIFFUSE), 0, 1, 0, 0.4f);
    EXPECT_FLOAT_EQ(FloatOf(first, AI_MATKEY_OPACITY), 0.5f);
    EXPECT_FALSE(HasProperty(first, AI_MATKEY_COLOR_EMISSIVE));
    EXPECT_FALSE(HasProperty(first, AI_MATKEY_COLOR_SPECULAR));
    EXPECT_FALSE(HasProperty(first, AI_MATKEY_SHININESS));
    // The four are name, ambient, diffuse and opacity. Colours and a shininess that the table
    // entry leaves unset give no property.
    EXPECT_EQ(first.mNumProperties, 4u);

    // This call frees the scene that "first" points into, so the checks on "first" have to stand
    // above it.
    const aiMaterial& second = MaterialFor(shiny, 1, 1.0f);
    ExpectColor(ColorOf(second, AI_MATKEY_COLOR_SPECULAR), 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(FloatOf(second, AI_MATKEY_SHININESS), 20.0f);
    EXPECT_FALSE(HasProperty(second, AI_MATKEY_OPACITY));

    // A material index past the table throws, unlike a colour index past its table, which falls
    // back to grey.
    EXPECT_THROW(MaterialFor(shiny + 1, 1, 1.0f), JxStrongAssertFailed);
}

TEST_F(Materials, OneMaterialPerStyleKey) {
    for (int i = 0; i < 4; ++i)
        AddMaterial({});
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);
    struct TRequest {
        std::int32_t index;
        int is_material;
        float alpha;
        unsigned expected;
    };
    // The requests share one scene and a new key takes the next index, so the rows depend on their
    // order. If the kind were packed into the key at bit 20, colour 2^20 and material 0 would give
    // the same number and share a material.
    const TRequest requests[] = {
        {3, 0, 0.5f, 0},       {3, 0, 1.0f, 0},  // the first alpha decides
        {3, 1, 1.0f, 1},                         // colour 3 and material 3 are two
        {1 << 20, 0, 1.0f, 2}, {0, 1, 1.0f, 3},  // so are colour 2^20 and material 0
        {-1, 0, 1.0f, 4},      {-1, 1, 1.0f, 4}, // -1 whatever the kind
    };
    for (const TRequest& r : requests) {
        unsigned index = 99;
        EXPECT_TRUE(visitor.FindOrCreateMaterial(r.index, r.is_material, r.alpha, index));
        EXPECT_EQ(index, r.expected) << r.index << " " << r.is_material;
    }
    ASSERT_EQ(scene.mNumMaterials, 5u);
    EXPECT_FLOAT_EQ(FloatOf(*scene.mMaterials[0], AI_MATKEY_OPACITY), 0.5f);
    EXPECT_EQ(NameOf(*scene.mMaterials[2]), "Color_1048576");
    EXPECT_EQ(NameOf(*scene.mMaterials[3]), "Material_0");
}

TEST_F(Materials, TextureSlotsFollowTheMappingBits) {
    struct TCase {
        const char* label;
        int bits;
        double alpha_cutoff; // < 0: no attribute
        std::vector<std::string> properties;
    };
    // The bits 0x400 and 0x800 fill the base colour slot only together, and no bits at all count
    // as diffuse. Slots 12 and 18 take a file without a blend. A cut-off sends the diffuse picture
    // to 18 instead of 1. The properties do not follow the bit values: specular, 0x40, comes after
    // emissive, 0x100.
    const TCase cases[] = {
        {"diffuse and normals", 0x1 | 0x200, -1, {"file 1:*0", "blend 1", "file 6:*0", "blend 6"}},
        {"cut-off diffuse", 0x1, 0.3, {"file 18:*0"}},
        {"base colour", 0xC00, -1, {"file 12:*0"}},
        {"half of base colour", 0x400, -1, {}},
        {"no bits", 0, -1, {"file 1:*0", "blend 1"}},
        {"emissive, height, specular",
         0x100 | 0x2 | 0x40,
         -1,
         {"file 4:*0", "blend 4", "file 5:*0", "blend 5", "file 2:*0", "blend 2"}},
        {"opacity, ambient, reflection, light map",
         0x4 | 0x80 | 0x8 | 0x1000,
         -1,
         {"file 8:*0", "blend 8", "file 3:*0", "blend 3", "file 11:*0", "blend 11", "file 10:*0",
          "blend 10"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The tables are global and outlast a turn of the loop, so each case starts from a reset
        // kernel before it adds its own picture and style.
        JxKernelReset();
        const TTexturedStyle style = AddTexturedStyle(AddPicture(3, JpegOf()), c.bits);
        if (c.alpha_cutoff >= 0)
            MaterialAt(style.application)
                ->AddAttribute(JxSharedWString::FromWide(u"AlphaCutOff"), c.alpha_cutoff);
        const aiMaterial& material = TexturedMaterialFor(style.application);
        EXPECT_EQ(TextureProperties(material), c.properties);
        EXPECT_EQ(HasProperty(material, AI_MATKEY_GLTF_ALPHACUTOFF), c.alpha_cutoff >= 0);
        if (c.alpha_cutoff >= 0) {
            EXPECT_FLOAT_EQ(FloatOf(material, AI_MATKEY_GLTF_ALPHACUTOFF), 0.3f);
        }
    }
}

TEST_F(Materials, ChainSlotsAndGltfValuesOfTheLastApplication) {
    const int base = AddMaterial({});
    const int first_picture = AddPicture(3, JpegOf());
    const int second_picture = AddPicture(3, JpegOf(1));
    // The chain is built from its end, because an application is given the index of its successor
    // when it is made.
    const int second = AddTextureApplication(base, AddTextureDefinition(second_picture, 0x1));
    const int first = AddTextureApplication(base, AddTextureDefinition(first_picture, 0x1 | 0x100), second);
    auto attribute = [](int application, const char16_t* name, double value) {
        MaterialAt(application)->AddAttribute(JxSharedWString::FromWide(name), value);
    };
    // Both applications set MetallicFactor, with different values, so the result shows which one
    // was read: 0.9 comes from the last of the chain.
    attribute(first, u"MetallicFactor", 0.1);
    attribute(first, u"AlphaCutOff", 0.5);
    attribute(second, u"MetallicFactor", 0.9);
    attribute(second, u"AlphaMode", 1.0);
    // A first value that is not a real is left out.
    JxAttribute not_real;
    not_real.name = JxSharedWString::FromWide(u"RoughnessFactor");
    // The value holds 0.5 next to its type 1, so a writer that took the number without looking at
    // the type would produce a roughness here.
    not_real.values.Add(JxAttributeValue{1, 0.5});
    MaterialAt(second)->attributes.Add(not_real);

    const aiMaterial& material = TexturedMaterialFor(first);
    // The first application's cut-off diffuse goes to 18; the second's diffuse reference is the only one.
    EXPECT_EQ(TextureProperties(material),
              (std::vector<std::string>{"file 18:*0", "file 4:*0", "blend 4", "file 1:*1", "blend 1"}));
    EXPECT_FLOAT_EQ(FloatOf(material, AI_MATKEY_METALLIC_FACTOR), 0.9f);
    EXPECT_FALSE(HasProperty(material, AI_MATKEY_ROUGHNESS_FACTOR));
    // The first application's cut-off still chose slot 18 for its own picture, but its value is
    // not written, since the values are read from the last application.
    EXPECT_FALSE(HasProperty(material, AI_MATKEY_GLTF_ALPHACUTOFF));
    EXPECT_FALSE(HasProperty(material, AI_MATKEY_GLTF_ALPHAMODE));

    // The glTF values belong to texture applications only.
    attribute(base, u"MetallicFactor", 0.7);
    // This request replaces the scene, so it has to come after the last use of "material".
    EXPECT_FALSE(HasProperty(MaterialFor(base, 1, 1.0f), AI_MATKEY_METALLIC_FACTOR));
}

TEST_F(Materials, LaterApplicationReplacesTheSameSlot) {
    const int base = AddMaterial({});
    const int second = AddTextureApplication(base, AddTextureDefinition(AddPicture(3, JpegOf(1)), 0x1));
    const int first =
        AddTextureApplication(base, AddTextureDefinition(AddPicture(3, JpegOf()), 0x1 | 0x100), second);
    // Both applications fill slot 1. The second one's "*1" takes over the property in place, so
    // slot 1 still stands before slot 4. The second picture entered the table first and yet is
    // "*1": embedded textures are numbered along the chain.
    EXPECT_EQ(TextureProperties(TexturedMaterialFor(first)),
              (std::vector<std::string>{"file 1:*1", "blend 1", "file 4:*0", "blend 4"}));
}

TEST_F(Materials, GltfCarriesTheAlphaInTheOpacityOnly) {
    const int diffuse = AddColor(0, 0, 1);
    const int material =
        AddMaterial({.ambient = diffuse, .diffuse = diffuse, .alphas = {1.0f, 0.8f, 1.0f, 1.0f}});
    struct TCase {
        const char* label;
        std::int32_t index;
        int is_material;
        float alpha;
        int format_code;
        float diffuse_alpha;
        float ambient_alpha;
        bool opacity;
    };
    // For the material in OBJ the diffuse alpha is 0.8 * 0.5 = 0.4. In glTF it stays at the
    // table's 0.8 and the 0.5 appears in the opacity. The ambient alpha does not depend on the
    // format: 1.0 * 0.5 = 0.5 for the material in both, and 1 for a colour.
    const TCase cases[] = {
        {"colour, OBJ", diffuse, 0, 0.5f, FormatObj, 0.5f, 1.0f, true},
        {"colour, glTF", diffuse, 0, 0.5f, FormatGltf, 1.0f, 1.0f, true},
        {"opaque colour, glTF", diffuse, 0, 1.0f, FormatGltf, 1.0f, 1.0f, false},
        {"material, OBJ", material, 1, 0.5f, FormatObj, 0.4f, 0.5f, true},
        {"material, glTF", material, 1, 0.5f, FormatGltf, 0.8f, 0.5f, true},
        {"opaque material, glTF", material, 1, 1.0f, FormatGltf, 0.8f, 1.0f, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const aiMaterial& made = MaterialFor(c.index, c.is_material, c.alpha, c.format_code);
        EXPECT_FLOAT_EQ(ColorOf(made, AI_MATKEY_COLOR_DIFFUSE).a, c.diffuse_alpha);
        EXPECT_FLOAT_EQ(ColorOf(made, AI_MATKEY_COLOR_AMBIENT).a, c.ambient_alpha);
        EXPECT_EQ(HasProperty(made, AI_MATKEY_OPACITY), c.opacity);
        if (c.opacity) {
            EXPECT_FLOAT_EQ(FloatOf(made, AI_MATKEY_OPACITY), c.alpha);
        }
    }
}

// Every "$tex.file" of the scene, empty ones included.
std::vector<std::string> AllTextureReferences(const aiScene& scene) {
    // Empty names are kept so that a reference without a target cannot pass for no reference at
    // all.
    std::vector<std::string> references;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial& material = *scene.mMaterials[m];
        for (unsigned i = 0; i < material.mNumProperties; ++i) {
            const aiMaterialProperty& property = *material.mProperties[i];
            if (std::string(property.mKey.C_Str()) == _AI_MATKEY_TEXTURE_BASE)
                references.push_back(TextureFileOf(material, static_cast<aiTextureType>(property.mSemantic)));
        }
    }
    return references;
}

TEST_F(Materials, TexturedMaterialMadeForAWireGetsItsReferencesLater) {
    const TTexturedStyle style = AddTexturedStyle(AddPicture(3, JpegOf()));
    JxCountedPtr<JxPartDefinition> part = AddPart(model_);
    JxCountedPtr<JxPolyWire> wire = AddWire(part, u"wire", MakeWire({0, 0, 0, 1, 0, 0}));
    SetGraphics(*wire, style.style, kJxGraphicsShown);
    // With texture files off the picture is embedded in the scene, which is why the reference
    // expected below is "*0" and not a file name.
    WriterData().exportTextureFiles = false;

    // A wire alone: the material has no reference to a texture that was never exported.
    std::unique_ptr<aiScene> scene = Build();
    ASSERT_EQ(scene->mNumMaterials, 1u);
    EXPECT_TRUE(AllTextureReferences(*scene).empty());

    // Triangles of the same style after it export the picture; the material made for the wire gets it.
    AddPolyBrep(part, u"triangles",
                MakeFaces(kSquarePoints, {{.corners = {0, 1, 2}, .styles = {style.style}, .channels = 1}},
                          kSquareUvs));
    // The second build makes a new scene from the same model, now with both items. The wire comes
    // first and makes the material before any picture is exported. The triangles then find that
    // material under the same style key, so the count stays at one and the references have to be
    // added to it afterwards.
    scene = Build();
    ASSERT_EQ(scene->mNumMeshes, 2u);
    ASSERT_EQ(scene->mNumMaterials, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_LINE));
    EXPECT_EQ(AllTextureReferences(*scene), std::vector<std::string>{"*0"});
    EXPECT_TRUE(HasProperty(*scene->mMaterials[0], AI_MATKEY_TEXBLEND(aiTextureType_DIFFUSE, 0)));
}

} // namespace
