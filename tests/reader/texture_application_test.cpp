// Texture applications of a material: slots and chain, FBX specular swap, UV transforms, refusals.
#include "reader/texture_application.h"

#include "host/jx_global_data.h"
#include "tests/reader/texture_fixtures.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Turns the textures of an Assimp material into a chain of texture applications and follows that
// chain through the kernel's tables. SetUp writes the images and creates the base material, Apply
// runs the conversion and leaves the chain's first index in application_index_, and the helpers go
// from there to the application, its definition and its picture. The picture cache and the
// kernel's tables last for a whole test, so a second Apply adds to what the first one left. A test
// that resets the kernel has to clear the cache and create the base material again.
class TextureApplicationTest : public TTextureTest {
protected:
    void SetUp() override {
        // Must run first: it resets the kernel and takes the baseline for the leak check. A
        // material created before it would be lost in the reset.
        TTextureTest::SetUp();
        for (const char* name : {"d.png", "e.png", "h.png", "s.png", "n.png"})
            WriteModelFile(name, SmallImage(TImageKind::kPng));
        // This base material takes up one entry, so a materials count of 1 later means that no
        // application was added.
        material_index_ = JxCreateMaterial(-1, -1, -1, -1, 15.0f, 1.0f, 1.0f, 1.0f, 1.0f, JxSharedWString());
    }

    int Apply(const aiMaterial& material, bool is_fbx = false) {
        return MakeTextureApplication(material, material_index_, application_index_, cache_, scene_.Scene(),
                                      ModelDirectory(), candidates_, is_fbx, false);
    }

    // Applications share one table with plain materials, so the type is checked before the
    // downcast.
    static JxCountedPtr<JxTextureApplication> ApplicationAt(int index) {
        JxCountedPtr<JxMaterial> entry;
        gJxGlobalData->materials.At(index, entry);
        EXPECT_TRUE(entry->IsTextureApplication());
        return JxCountedPtr<JxTextureApplication>(static_cast<JxTextureApplication*>(entry.Get()));
    }

    static JxCountedPtr<JxTextureDefinition> DefinitionOf(const JxTextureApplication& application) {
        JxCountedPtr<JxTextureDefinition> definition;
        gJxGlobalData->textureDefinitions.At(application.GetTextureDefinitionIndex(), definition);
        return definition;
    }

    static std::u16string PictureNameOf(const JxTextureDefinition& definition) {
        JxCountedPtr<JxPicture> picture;
        gJxGlobalData->pictures.At(definition.GetPictureIndex(), picture);
        return picture->GetName() ? picture->GetName() : u"";
    }

    // The diffuse application made by a material with a diffuse texture and, when given, a UV transform.
    JxCountedPtr<JxTextureTransformation> DiffuseTransformation(aiMaterial& material) {
        // The diffuse application is the first of the chain, so application_index_ leads straight
        // to its definition.
        SetTexture(material, aiTextureType_DIFFUSE, "d.png");
        EXPECT_EQ(Apply(material), kTexturesApplied);
        return DefinitionOf(*ApplicationAt(application_index_))->GetTextureTransformation();
    }

    TTestScene scene_;
    int material_index_ = -1;
    // Starts at a value that is neither an index nor the -1 for no application, so a call that
    // leaves it unwritten shows up.
    int application_index_ = -7;
    TTextureCache cache_;
    TTextureCandidates candidates_;
};

TEST_F(TextureApplicationTest, ChainsHeightEmissiveAndDiffuseApplications) {
    aiMaterial material;
    SetTexture(material, aiTextureType_DIFFUSE, "d.png");
    SetTexture(material, aiTextureType_EMISSIVE, "e.png");
    SetTexture(material, aiTextureType_HEIGHT, "h.png");
    ASSERT_EQ(Apply(material), kTexturesApplied);
    ASSERT_EQ(gJxGlobalData->textureDefinitions.Count(), 3u);

    // Each application points to the one made before it. Height is made first, then emissive, then
    // diffuse, so the chain reads in the reverse order from application_index_.
    auto diffuse = ApplicationAt(application_index_);
    auto emissive = ApplicationAt(diffuse->GetNextTexture());
    auto height = ApplicationAt(emissive->GetNextTexture());
    // -1 ends the chain.
    EXPECT_EQ(height->GetNextTexture(), -1);
    struct TSeen {
        JxTextureApplication* application;
        int bits;
        const char16_t* picture;
    };
    for (const TSeen& seen : {TSeen{diffuse.Get(), 1, u"d.png"}, TSeen{emissive.Get(), 0x100, u"e.png"},
                              TSeen{height.Get(), 2, u"h.png"}}) {
        SCOPED_TRACE(seen.bits);
        // The applications refer to the base material directly, not to their neighbour in the
        // chain.
        EXPECT_EQ(seen.application->materialIndex, material_index_);
        auto definition = DefinitionOf(*seen.application);
        EXPECT_EQ(definition->mappingAttributes, seen.bits);
        EXPECT_EQ(PictureNameOf(*definition), seen.picture);
        EXPECT_EQ(definition->dimension, 2);
        EXPECT_EQ(definition->mappingType, 1);
        EXPECT_EQ(definition->mappingOperator, 0);
        EXPECT_TRUE(definition->mappingSupport.IsNull());
        ASSERT_EQ(definition->intensities.Count(), 1u);
        EXPECT_EQ(definition->intensities[0], 1.0);
        ASSERT_EQ(definition->components.Count(), 1u);
        EXPECT_EQ(definition->components[0], 15);
        // A transformation is present even though this material has no UV transform.
        EXPECT_FALSE(definition->GetTextureTransformation().IsNull());
    }
}

TEST_F(TextureApplicationTest, FailsOnAMissingDiffusePictureAfterTheOthers) {
    aiMaterial material;
    SetTexture(material, aiTextureType_DIFFUSE, "missing.png");
    SetTexture(material, aiTextureType_EMISSIVE, "e.png");
    // The status reports the failure although another texture of the same material succeeded, so
    // the caller can get kTexturesFailed together with a valid index.
    EXPECT_EQ(Apply(material), kTexturesFailed);
    // The emissive application was made and is the last one.
    EXPECT_EQ(DefinitionOf(*ApplicationAt(application_index_))->mappingAttributes, 0x100);

    // A missing emissive picture is only skipped.
    aiMaterial skipped;
    SetTexture(skipped, aiTextureType_DIFFUSE, "d.png");
    SetTexture(skipped, aiTextureType_EMISSIVE, "missing.png");
    EXPECT_EQ(Apply(skipped), kTexturesApplied);
    auto diffuse = ApplicationAt(application_index_);
    EXPECT_EQ(DefinitionOf(*diffuse)->mappingAttributes, 1);
    // The skipped slot leaves no gap: the diffuse application is at once the first and the last of
    // the chain.
    EXPECT_EQ(diffuse->GetNextTexture(), -1);
}

TEST_F(TextureApplicationTest, IgnoresSlotsItDoesNotHandle) {
    for (aiTextureType type : {aiTextureType_NORMALS, aiTextureType_SPECULAR}) {
        SCOPED_TRACE(type);
        aiMaterial material;
        SetTexture(material, type, type == aiTextureType_NORMALS ? "n.png" : "s.png");
        // A slot that is not handled counts as success. The sign of it is the index, which goes
        // from -7 to -1.
        EXPECT_EQ(Apply(material), kTexturesApplied);
        EXPECT_EQ(application_index_, -1);
        EXPECT_EQ(gJxGlobalData->materials.Count(), 1u);
        EXPECT_EQ(gJxGlobalData->textureDefinitions.Count(), 0u);
        // The picture is not even loaded, so an ignored slot leaves nothing behind in the tables.
        EXPECT_EQ(gJxGlobalData->pictures.Count(), 0u);
    }
}

TEST_F(TextureApplicationTest, TakesTheFbxSpecularTextureForTheDiffuseSlot) {
    const aiColor4D white(1.0f, 1.0f, 1.0f, 1.0f);
    struct TCase {
        bool diffuse;
        bool is_fbx;
        const char16_t* picture; // of the diffuse slot; null for none
    };
    // With FBX the specular picture replaces the diffuse one, but only where a diffuse texture
    // exists: the second row has s.png alone and gets no application. Outside FBX the diffuse
    // picture stays.
    for (const TCase& row :
         {TCase{true, true, u"s.png"}, TCase{false, true, nullptr}, TCase{true, false, u"d.png"}}) {
        SCOPED_TRACE(testing::Message() << row.diffuse << row.is_fbx);
        // The cache maps paths to indices in the picture table, so it must be emptied along with
        // the tables, or the next row would get an index to a picture that is gone. The base
        // material has to be made again for the same reason.
        JxKernelReset();
        cache_.clear();
        material_index_ = JxCreateMaterial(-1, -1, -1, -1, 15.0f, 1.0f, 1.0f, 1.0f, 1.0f, JxSharedWString());
        aiMaterial material;
        if (row.diffuse)
            SetTexture(material, aiTextureType_DIFFUSE, "d.png");
        SetTexture(material, aiTextureType_SPECULAR, "s.png");
        // Set for every row, so it cannot explain the differences between them.
        material.AddProperty(&white, 1, AI_MATKEY_COLOR_TRANSPARENT);
        EXPECT_EQ(Apply(material, row.is_fbx), kTexturesApplied);
        if (row.picture == nullptr) {
            EXPECT_EQ(application_index_, -1);
            continue;
        }
        auto definition = DefinitionOf(*ApplicationAt(application_index_));
        EXPECT_EQ(PictureNameOf(*definition), row.picture);
        EXPECT_EQ(definition->mappingAttributes, 1);
    }
}

TEST_F(TextureApplicationTest, TurnsTheUvTransformIntoTheTextureMatrix) {
    aiMaterial material;
    // aiUVTransform is five floats: translation, scaling and rotation. The quarter turn moves the
    // scales off the diagonal, so a swapped sine and cosine or a wrong sign shows.
    const aiUVTransform transform = [] {
        aiUVTransform t;
        t.mTranslation = aiVector2D(0.5f, 0.25f);
        t.mScaling = aiVector2D(2.0f, 3.0f);
        t.mRotation = std::numbers::pi_v<float> / 2;
        return t;
    }();
    material.AddProperty(&transform, 1, AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0));
    auto transformation = DiffuseTransformation(material);
    const double* m = transformation->matrix.GetData();
    // Scale and rotation combine as m[0] = 2 cos, m[1] = 2 sin, m[4] = -3 sin and m[5] = 3 cos. At
    // a quarter turn that is 0, 2, -3 and 0. The tolerance is needed because the float nearest to
    // pi / 2 does not give a cosine of exactly 0.
    EXPECT_NEAR(m[0], 0.0, 1e-6);
    EXPECT_NEAR(m[1], 2.0, 1e-6);
    EXPECT_NEAR(m[4], -3.0, 1e-6);
    EXPECT_NEAR(m[5], 0.0, 1e-6);
    // The translation passes through without rotation or scale, so it is compared exactly.
    EXPECT_EQ(m[12], 0.5);
    EXPECT_EQ(m[13], 0.25);
    for (int i : {2, 3, 6, 7, 8, 9, 11, 14})
        EXPECT_EQ(m[i], 0.0) << i;
    EXPECT_EQ(m[10], 1.0);
    EXPECT_EQ(m[15], 1.0);
    EXPECT_FALSE(transformation->matrixFlags[0]);
    EXPECT_FALSE(transformation->matrixFlags[1]);
    EXPECT_TRUE(transformation->matrixFlags[2]);
}

TEST_F(TextureApplicationTest, KeepsTheIdentityForAShortUvTransformAndReadsTheInvertFlag) {
    aiMaterial material;
    // One float short of the five in an aiUVTransform. The values would visibly change the matrix
    // if they were used in part.
    const float four[4] = {0.5f, 0.25f, 2.0f, 3.0f};
    material.AddProperty(four, 4, AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0));
    const int invert = aiTextureFlags_Invert;
    material.AddProperty(&invert, 1, AI_MATKEY_TEXFLAGS(aiTextureType_DIFFUSE, 0));
    auto transformation = DiffuseTransformation(material);
    const JxMatrix identity;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(transformation->matrix.GetData()[i], identity.GetData()[i]) << i;
    // The invert flag sets the first two entries; the test above expects them false without it.
    // The third is true in both.
    EXPECT_TRUE(transformation->matrixFlags[0]);
    EXPECT_TRUE(transformation->matrixFlags[1]);
    EXPECT_TRUE(transformation->matrixFlags[2]);
}

TEST_F(TextureApplicationTest, StopsWhenTheKernelRefusesADefinitionOrAnApplication) {
    aiMaterial material;
    SetTexture(material, aiTextureType_DIFFUSE, "d.png");
    SetTexture(material, aiTextureType_HEIGHT, "h.png");
    // The height texture goes first; its application stays.
    JxKernelFailNext(JxKernelFault::CreateTextureDefinition, 1, 1);
    // The conversion stops at the refused diffuse definition but does not undo the height
    // application, which remains reachable through application_index_.
    EXPECT_EQ(Apply(material), kTexturesFailed);
    EXPECT_EQ(DefinitionOf(*ApplicationAt(application_index_))->mappingAttributes, 2);
    EXPECT_EQ(gJxGlobalData->textureDefinitions.Count(), 1u);

    // Arguments 1, 1 let one creation pass and refuse the next. The tables still hold the one
    // definition of the first call, and this call adds those for height and diffuse: 1 + 2 = 3.
    JxKernelFailNext(JxKernelFault::CreateTextureApplication, 1, 1);
    EXPECT_EQ(Apply(material), kTexturesFailed);
    // The diffuse definition was added before its application was refused.
    EXPECT_EQ(gJxGlobalData->textureDefinitions.Count(), 3u);
    EXPECT_EQ(DefinitionOf(*ApplicationAt(application_index_))->mappingAttributes, 2);
}

} // namespace
