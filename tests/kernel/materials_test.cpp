// Tests of display styles' setters and getters, materials, texture applications, definitions and pictures.
#include "kernel_test_support.h"

#include "host/jx_global_data.h"

#include <string>
#include <vector>

namespace {

using MaterialTest = KernelTest;

// The low three bits of flags, 0x07 here, belong to others. Each setter may change its own bit and
// nothing below it, so the tests compare the whole flags value after every group of calls.
TEST_F(MaterialTest, StyleSettersKeepTheModulesSidednessBits) {
    JxCategory1LineStyle style;
    style.flags = 0x07;
    style.SetMaterialIndex(5);
    EXPECT_TRUE(style.IsMaterial());
    EXPECT_EQ(style.GetMaterialIndex(), 5);
    // A style names a material or a colour, not both, and the getter for the other kind answers
    // -1.
    EXPECT_EQ(style.GetColorIndex(), -1);
    // 0x17 is the starting 0x07 plus 0x10, the bit that marks the index as a material's.
    EXPECT_EQ(style.flags, 0x17);

    style.SetColorIndex(9);
    EXPECT_FALSE(style.IsMaterial());
    EXPECT_EQ(style.GetColorIndex(), 9);
    EXPECT_EQ(style.GetMaterialIndex(), -1);
    // Setting a colour takes 0x10 away again, which returns flags to exactly 0x07.
    EXPECT_EQ(style.flags, 0x07);

    style.SetTransparencyDefined(true);
    style.SetTransparency(127);
    style.SetStyleFlag(true);
    style.SetLinePatternIndex(3);
    // 0x67 is 0x07 plus 0x20 and 0x40, one bit for each of the two boolean setters. The
    // transparency value and the line pattern index are kept outside flags.
    EXPECT_EQ(style.flags, 0x67);
    EXPECT_TRUE(style.IsTransparencyDefined());
    EXPECT_EQ(style.GetTransparency(), 127);
    EXPECT_TRUE(style.GetStyleFlag());
    EXPECT_EQ(style.GetLinePatternIndex(), 3);
    EXPECT_EQ(style.linePatternIndex, 3);

    style.SetTransparencyDefined(false);
    style.SetStyleFlag(false);
    EXPECT_EQ(style.flags, 0x07);
    EXPECT_FALSE(style.IsTransparencyDefined());
    EXPECT_FALSE(style.GetStyleFlag());
}

// JxCreateMaterial returns the new material's place in the table, so the two calls give 0 and 1.
// Their shininess differs to show which of them the style finds.
TEST_F(MaterialTest, StyleGivesItsMaterialFromTheTable) {
    ASSERT_EQ(JxCreateMaterial(-1, -1, -1, -1, 0.0f, 1, 1, 1, 1, JxSharedWString()), 0);
    ASSERT_EQ(JxCreateMaterial(-1, -1, -1, -1, 2.0f, 1, 1, 1, 1, JxSharedWString()), 1);
    JxCategory1LineStyle style;
    JxCountedPtr<JxMaterial> material;
    style.SetMaterialIndex(1);
    style.GetMaterial(material);
    EXPECT_FLOAT_EQ(material->GetShininess(), 2.0f);
    // One reference is the table's and the other is that of the local holder, so GetMaterial adds
    // a reference of its own for the caller.
    EXPECT_EQ(material->referenceCount, 2);

    // The table holds materials 0 and 1, so 2 is the first index past its end. The lookup throws
    // instead of handing back an empty holder.
    style.SetMaterialIndex(2);
    EXPECT_THROW(style.GetMaterial(material), JxStrongAssertFailed);
    style.SetColorIndex(0); // a colour style names no material
    EXPECT_THROW(style.GetMaterial(material), JxStrongAssertFailed);
}

// The index counts floats in the colour table, not colours, and found tells whether a whole colour
// starts there.
struct ColorCase {
    const char* label;
    std::int32_t index;
    bool found;
};

// The colour table is a flat run of floats, three to a colour, and a material keeps the position
// of the red one. A getter must check that the index falls on the start of a colour and that all
// three floats exist.
TEST_F(MaterialTest, MaterialColoursAreThoseOfWholeTableColours) {
    gJxGlobalData->AddColor(JxRgbColor(0.1f, 0.2f, 0.3f));
    gJxGlobalData->AddColor(JxRgbColor(0.4f, 0.5f, 0.6f));
    gJxGlobalData->colors.Add(0.7f); // a colour cut short
    // After two colours and one loose float the table has 7 entries. Index 4 is no multiple of 3.
    // Index 6 is one, but its colour would need entries 6 to 8. Index 9 lies past the end.
    const std::vector<ColorCase> cases = {
        {"first", 0, true},      {"second", 3, true},
        {"none", -1, false},     {"inside a colour", 4, false},
        {"cut short", 6, false}, {"past the table", 9, false},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // All four colours get the same index, so one expectation serves the four getters below.
        JxMaterial material(c.index, c.index, c.index, c.index, 0.0f, 1, 1, 1, 1);
        using Getter = bool (JxMaterial::*)(float&, float&, float&) const;
        for (Getter getter : {&JxMaterial::GetAmbient, &JxMaterial::GetDiffuse, &JxMaterial::GetEmissive,
                              &JxMaterial::GetSpecular}) {
            // No table colour is negative, so a red still at -1 shows that a failed getter left it
            // unwritten.
            float rgb[3] = {-1.0f, -1.0f, -1.0f};
            EXPECT_EQ((material.*getter)(rgb[0], rgb[1], rgb[2]), c.found);
            if (c.found) {
                // For index 3 these are entries 3 and 5, 0.4 and 0.6, the first and last component
                // of the second colour.
                EXPECT_FLOAT_EQ(rgb[0], gJxGlobalData->colors[c.index]);
                EXPECT_FLOAT_EQ(rgb[2], gJxGlobalData->colors[c.index + 2]);
            } else {
                EXPECT_EQ(rgb[0], -1.0f);
            }
        }
    }
}

TEST_F(MaterialTest, AttributesAreFoundByNameWithCheckedValues) {
    JxCountedPtr<JxMaterial> material(new JxMaterial(-1, -1, -1, -1, 0.0f, 1, 1, 1, 1));
    material->AddAttribute(JxSharedWString::FromWide(u"MetallicFactor"), 0.25);
    material->AddAttribute(JxSharedWString::FromWide(u"AlphaCutOff"), 0.5);
    // The name differs from a stored one only in case, so the comparison has to be exact.
    EXPECT_EQ(material->FindAttribute(JxSharedWString::FromWide(u"alphacutoff")), nullptr);
    EXPECT_EQ(material->FindAttribute(JxSharedWString::FromWide(u"Roughness")), nullptr);
    EXPECT_EQ(material->FindAttribute(JxSharedWString()), nullptr);
    // This is the second attribute added, so the search must go on past the first one.
    const JxAttribute* attribute = material->FindAttribute(JxSharedWString::FromWide(u"AlphaCutOff"));
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->GetValueCount(), 1u);
    EXPECT_EQ(attribute->GetValue(0).GetType(), JxAttributeValue::kTypeReal);
    EXPECT_EQ(attribute->GetValue(0).GetReal(), 0.5);
    // The attribute has one value, at index 0. Index 1 throws instead of reading beyond it.
    EXPECT_THROW(attribute->GetValue(1), JxStrongAssertFailed);
}

// The objects refer to each other by table index, so they are built from the bottom up: colour 0,
// material 0, picture 0, definition 0, then application 1 over material 0. Each returned index is
// asserted because the next step relies on it.
TEST_F(MaterialTest, TextureApplicationTakesColoursAlphasAndShininessFromItsMaterial) {
    gJxGlobalData->AddColor(JxRgbColor(0.1f, 0.2f, 0.3f));
    ASSERT_EQ(JxCreateMaterial(0, 0, -1, 0, 12.0f, 0.1f, 0.2f, 0.3f, 0.4f, JxSharedWString()), 0);
    int picture = -1;
    JxTArray<std::uint8_t> png;
    png.Add(1);
    // The return value is a status here, and the index comes back through the last argument.
    ASSERT_EQ(JxCreatePicture(2, png, picture), 0);
    JxCountedPtr<JxTextureDefinition> definition;
    ASSERT_EQ(JxCreateTextureDefinition(0, 2, 1, 0, {}, 1, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        {}, definition),
              0);
    // Creating a definition does not enter it in the table. This call does, and returns its index.
    ASSERT_EQ(gJxGlobalData->AddTextureDefinition(definition, 0), 0);

    JxCountedPtr<JxTextureApplication> first;
    ASSERT_EQ(JxCreateTextureApplication(0, 0, 0, first), 0);
    // Applications share one table with plain materials, so this one lands at 1, after material 0.
    // That is what lets a later application name it.
    ASSERT_EQ(gJxGlobalData->AddMaterial(first, 0, 0), 1);
    EXPECT_TRUE(first->IsTextureApplication());
    EXPECT_TRUE(first->IsA(JxTextureApplication::kClassId));
    EXPECT_TRUE(first->IsA(JxMaterial::kClassId));
    EXPECT_FALSE(JxMaterial(0, 0, 0, 0, 0, 1, 1, 1, 1).IsTextureApplication());
    float r = 0, g = 0, b = 0;
    EXPECT_TRUE(first->GetDiffuse(r, g, b));
    EXPECT_FLOAT_EQ(g, 0.2f);
    // The material was created with -1 as its emissive index, so it has no such colour to pass on.
    EXPECT_FALSE(first->GetEmissive(r, g, b));
    EXPECT_FLOAT_EQ(first->GetSpecularAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(first->GetShininess(), 12.0f);

    // An application of an application: no colours, the plain material's alphas and shininess.
    JxCountedPtr<JxTextureApplication> second;
    // Index 1 is the first application. Alphas and shininess are followed through it to material
    // 0, hence 0.1 and 12, while colours are not.
    ASSERT_EQ(JxCreateTextureApplication(1, 0, 0, second), 0);
    EXPECT_FALSE(second->GetAmbient(r, g, b));
    EXPECT_FLOAT_EQ(second->GetAmbientAlpha(), 0.1f);
    EXPECT_FLOAT_EQ(second->GetShininess(), 12.0f);
    second->SetNextTexture(1);
    EXPECT_EQ(second->GetNextTexture(), 1);

    // With the tables emptied the application still answers, with defaults.
    JxKernelReset();
    // The holder keeps the application alive, but its material is looked up by index on each call
    // and is now gone. The defaults are no colour, alpha 1 and shininess 0.
    EXPECT_FALSE(first->GetDiffuse(r, g, b));
    EXPECT_FLOAT_EQ(first->GetDiffuseAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(first->GetShininess(), 0.0f);
}

// The application names material 0 and is then stored at place 0, so following its index leads
// back to itself. The lookup must stop and answer with the defaults instead of looping.
TEST_F(MaterialTest, AnApplicationThatNamesItselfEnds) {
    JxCountedPtr<JxTextureApplication> application(new JxTextureApplication(0, 0, 0));
    gJxGlobalData->AddMaterial(application, 0, 0);
    float r = 0, g = 0, b = 0;
    EXPECT_FALSE(application->GetAmbient(r, g, b));
    EXPECT_FLOAT_EQ(application->GetAmbientAlpha(), 1.0f);
    JxKernelReset(); // the table's reference goes before the holder's
}

TEST_F(MaterialTest, DefinitionAnswersMappingBitsMatrixAndPicture) {
    JxTextureDefinition definition;
    EXPECT_FALSE(definition.HasMappingAttributes());
    definition.mappingAttributes = 0x101;
    EXPECT_TRUE(definition.HasMappingAttributes());
    // The masks tried here are either wholly set or wholly absent. What a partly set mask such as
    // 0x3 gives is not pinned down.
    EXPECT_TRUE(definition.HasMappingAttribute(0x1));
    EXPECT_TRUE(definition.HasMappingAttribute(0x100));
    EXPECT_FALSE(definition.HasMappingAttribute(0x2));
    EXPECT_FALSE(definition.HasMappingAttribute(0xC00));
    definition.mappingAttributes = 0xC00;
    EXPECT_TRUE(definition.HasMappingAttribute(0xC00));
    EXPECT_FALSE(definition.HasMappingAttribute(0x1));

    EXPECT_TRUE(definition.GetTextureTransformation().IsNull());
    // With no transformation the matrix is the identity, so callers need no null check before
    // using it.
    EXPECT_EQ(definition.GetTransformationMatrix().data[0], 1.0);
    JxMatrix m;
    m.data[12] = 0.5;
    m.data[0] = 2.0;
    // The first five numbers go to values and the last two to scales, so values[4] is 5 and
    // scales[1] is 7. The two booleans fill flags, and those given to SetMatrix fill matrixFlags.
    definition.transformation.Reset(new JxTextureTransformation(1, 2, 3, 4, 5, 6, 7, true, false));
    definition.transformation->SetMatrix(m, true, false, true);
    EXPECT_EQ(definition.GetTransformationMatrix().data[12], 0.5);
    EXPECT_EQ(definition.GetTransformationMatrix().data[0], 2.0);
    const JxTextureTransformation& t = *definition.transformation;
    EXPECT_EQ(t.values[4], 5.0);
    EXPECT_EQ(t.scales[1], 7.0);
    EXPECT_TRUE(t.flags[0]);
    EXPECT_FALSE(t.flags[1]);
    EXPECT_TRUE(t.matrixFlags[0] && !t.matrixFlags[1] && t.matrixFlags[2]);

    // The code starts at -9 so that a failed GetPicture can be seen to leave the record alone.
    // Index 0 fails at this point because the picture table is still empty.
    JxPictureRecord record{-9, nullptr, 0, 0, 0};
    definition.pictureIndex = 0;
    EXPECT_FALSE(definition.GetPicture(record));
    EXPECT_EQ(record.code, -9);
    JxTArray<std::uint8_t> rgba;
    // A picture of 2 by 1 pixels at four bytes each needs 8 bytes. Their values equal their
    // positions, so data[7] checks the last one.
    for (int i = 0; i < 8; ++i)
        rgba.Add(static_cast<std::uint8_t>(i));
    int index = -1;
    ASSERT_EQ(JxCreatePictureWithSize(5, rgba, 2, 1, index), 0);
    ASSERT_TRUE(definition.GetPicture(record));
    EXPECT_EQ(record.code, 5);
    EXPECT_EQ(record.size, 8u);
    EXPECT_EQ(record.width, 2);
    EXPECT_EQ(record.height, 1);
    EXPECT_EQ(record.data[7], 7);
    // The table now holds a picture, so this failure comes from the index -1 alone.
    definition.pictureIndex = -1;
    EXPECT_FALSE(definition.GetPicture(record));
}

TEST_F(MaterialTest, PictureIsNamedLikeEveryNamedObject) {
    int index = -1;
    JxTArray<std::uint8_t> jpeg;
    jpeg.Add(0xFF);
    ASSERT_EQ(JxCreatePicture(3, jpeg, index), 0);
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(index, picture);
    // The name is set through the base class and read through the picture, which shows that both
    // use the same one.
    JxPRCBase& named = *picture;
    named.SetName(JxSharedWString::FromWide(u"wood.jpg"));
    EXPECT_EQ(std::u16string(picture->GetName()), u"wood.jpg");
}

} // namespace
