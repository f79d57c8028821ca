// Tests of the kernel's global data: its tables, the callback record, the creation functions and the reset.
#include "kernel_test_support.h"

#include "host/jx_global_data.h"

#include <string>
#include <vector>

namespace {

using GlobalDataTest = KernelTest;

// The values run 0, 1, 2 and so on, so the first byte is 0. The test of copied picture bytes
// relies on that.
JxTArray<std::uint8_t> Bytes(std::uint32_t n) {
    JxTArray<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < n; ++i)
        bytes.Add(static_cast<std::uint8_t>(i));
    return bytes;
}

// The returned index is three times the number of colours already stored, because the table is a
// flat array of floats. An equal colour is appended again: the second call returns 3, not 0.
TEST_F(GlobalDataTest, ColoursAreAppendedWithoutMergingAndNamedByTheirRedFloat) {
    JxGlobalData& data = *gJxGlobalData;
    EXPECT_EQ(data.AddColor(JxRgbColor(0.1f, 0.2f, 0.3f)), 0);
    EXPECT_EQ(data.AddColor(JxRgbColor(0.1f, 0.2f, 0.3f)), 3);
    EXPECT_EQ(data.AddColor(JxRgbColor(1.0f, 0.0f, 0.5f)), 6);
    ASSERT_EQ(data.colors.Count(), 9u);
    EXPECT_FLOAT_EQ(data.colors[3], 0.1f);
    EXPECT_FLOAT_EQ(data.colors[8], 0.5f);
    // Grown past the array policy's steps: the colours stay whole and in order.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(data.AddColor(JxRgbColor(0.0f, 0.0f, 1.0f)), 9 + 3 * i);
    // Three colours and forty more make 43, and 43 x 3 is 129 floats. The last one, at 128, is the
    // blue of the final colour.
    EXPECT_EQ(data.colors.Count(), 129u);
    EXPECT_FLOAT_EQ(data.colors[128], 1.0f);
}

// One pattern and one style object are each added, changed and added again. The first entry must
// keep its old contents, which holds only if the table has its own copy, lengths and name
// included.
TEST_F(GlobalDataTest, PatternsAndStylesAreCopiedIntoTheirTables) {
    JxGlobalData& data = *gJxGlobalData;
    JxTArray<float> lengths;
    lengths.Add(10000.0f);
    lengths.Add(0.0f);
    JxLinePattern pattern(lengths, 0.0f, true);
    EXPECT_EQ(data.AddLinePattern(pattern, 0), 0);
    pattern.lengths.Add(5.0f);
    EXPECT_EQ(data.AddLinePattern(pattern, 0), 1);
    EXPECT_EQ(data.linePatterns[0].lengths.Count(), 2u);
    EXPECT_EQ(data.linePatterns[1].lengths.Count(), 3u);
    EXPECT_TRUE(data.linePatterns[0].realLength);

    JxCategory1LineStyle style;
    style.SetMaterialIndex(4);
    style.SetName(u"Steel");
    EXPECT_EQ(data.AddLineStyle(style, 0), 0);
    style.SetColorIndex(3);
    EXPECT_EQ(data.AddLineStyle(style, 0), 1);
    EXPECT_EQ(data.lineStyles[0].GetMaterialIndex(), 4);
    EXPECT_EQ(std::u16string(data.lineStyles[0].GetName()), u"Steel");
    // The texts are equal but the pointers differ, so the entry has its own storage for the name
    // and does not depend on the source style's lifetime.
    EXPECT_NE(data.lineStyles[0].GetName(), style.GetName());
    EXPECT_EQ(data.lineStyles[1].GetColorIndex(), 3);
}

// Style indices are 16 bits wide and 0xFFFF stands for no style, so the last usable index is
// 0xFFFE. The table therefore holds 0xFFFF entries, and the next addition throws without changing
// the count.
TEST_F(GlobalDataTest, TheStyleTableStopsBeforeTheIndexThatNamesNone) {
    JxGlobalData& data = *gJxGlobalData;
    JxCategory1LineStyle style;
    // The assertion in the loop ends the test at the first wrong index instead of reporting up to
    // 65535 failures.
    for (std::uint32_t i = 0; i < 0xFFFF; ++i)
        ASSERT_EQ(data.AddLineStyle(style, 0), i);
    EXPECT_THROW(data.AddLineStyle(style, 0), JxStrongAssertFailed);
    EXPECT_EQ(data.lineStyles.Count(), 0xFFFFu);
}

TEST_F(GlobalDataTest, CountedTablesHoldReferencesAndRefuseNull) {
    JxGlobalData& data = *gJxGlobalData;
    int index = -1;
    // The picture must exist first: creating a texture definition checks its picture index against
    // the picture table.
    ASSERT_EQ(JxCreatePicture(2, Bytes(4), index), 0);
    JxCountedPtr<JxTextureDefinition> definition;
    ASSERT_EQ(JxCreateTextureDefinition(index, 2, 1, 0, {}, 1, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, {}, definition),
              0);
    // Creation leaves the caller's holder as the only reference. Each of the two additions below
    // takes one more, so the same object in two slots ends at 3.
    EXPECT_EQ(definition->referenceCount, 1);
    EXPECT_EQ(data.AddTextureDefinition(definition, 0), 0);
    EXPECT_EQ(data.AddTextureDefinition(definition, 0), 1);
    EXPECT_EQ(definition->referenceCount, 3);

    JxCountedPtr<JxTextureApplication> application;
    // The application needs a material and a texture definition to refer to, both at index 0 by
    // now. It then goes into the same table as the material, which is why AddMaterial returns 1.
    ASSERT_EQ(JxCreateMaterial(-1, -1, -1, -1, 0.0f, 1, 1, 1, 1, JxSharedWString()), 0);
    ASSERT_EQ(JxCreateTextureApplication(0, 0, 0, application), 0);
    EXPECT_EQ(data.AddMaterial(application, 0, 0), 1);
    EXPECT_EQ(application->referenceCount, 2);

    // A null holder is refused by an exception, before anything is appended: both counts stay at
    // 2.
    EXPECT_THROW(data.AddTextureDefinition({}, 0), JxStrongAssertFailed);
    EXPECT_THROW(data.AddMaterial({}, 0, 0), JxStrongAssertFailed);
    EXPECT_EQ(data.textureDefinitions.Count(), 2u);
    EXPECT_EQ(data.materials.Count(), 2u);
}

// Only the address of this function matters; the test compares it and does not call it.
int TraceStub(const char16_t*, ...) {
    return 0;
}

// The record is held in two ways: its contents are copied, and the address of the source is
// remembered. Clearing the source's trace afterwards must therefore leave the copy's trace set,
// while IoSource() still returns the same address.
TEST_F(GlobalDataTest, TheCallbackRecordIsCopiedAndItsSourceKept) {
    S_io_and_progress record{};
    record.trace = TraceStub;
    gJxGlobalData->SetIoAndProgress(record);
    record.trace = nullptr;
    EXPECT_EQ(gJxGlobalData->IoSource(), &record);
    EXPECT_EQ(gJxGlobalData->io.trace, &TraceStub);

    JxKernelReset();
    EXPECT_EQ(gJxGlobalData->IoSource(), nullptr);
    EXPECT_EQ(gJxGlobalData->io.trace, nullptr);
}

// The reference taken here is used again after the reset, so the reset has to empty the tables in
// place and keep the global object itself.
TEST_F(GlobalDataTest, ResetEmptiesEveryTable) {
    JxGlobalData& data = *gJxGlobalData;
    int index = -1;
    data.AddColor(JxRgbColor());
    data.AddLinePattern(JxLinePattern(), 0);
    data.AddLineStyle(JxCategory1LineStyle(), 0);
    ASSERT_EQ(JxCreatePicture(3, Bytes(8), index), 0);
    ASSERT_EQ(JxCreateMaterial(0, 0, 0, 0, 1.0f, 1, 1, 1, 1, JxSharedWString()), 0);
    JxCountedPtr<JxTextureDefinition> definition;
    ASSERT_EQ(JxCreateTextureDefinition(0, 2, 1, 0, {}, 1, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        {}, definition),
              0);
    data.AddTextureDefinition(definition, 0);
    // Dropping the local reference leaves the table as the only holder, so the reset releases the
    // last one.
    definition.Release();

    JxKernelReset();
    EXPECT_EQ(data.colors.Count(), 0u);
    EXPECT_EQ(data.linePatterns.Count(), 0u);
    EXPECT_EQ(data.lineStyles.Count(), 0u);
    EXPECT_EQ(data.materials.Count(), 0u);
    EXPECT_EQ(data.textureDefinitions.Count(), 0u);
    EXPECT_EQ(data.pictures.Count(), 0u);
}

// Unlike the picture and texture functions, which return 0 or -1 and hand the result out through a
// parameter, this one returns the new material's index. Equal arguments do not merge: the second
// call returns 1.
TEST_F(GlobalDataTest, CreateMaterialKeepsItsArgumentsAndFailsWithoutMemory) {
    EXPECT_EQ(JxCreateMaterial(0, 3, 6, 9, 15.0f, 0.1f, 0.2f, 0.3f, 0.4f, JxSharedWString::FromWide(u"Wood")),
              0);
    EXPECT_EQ(JxCreateMaterial(0, 3, 6, 9, 15.0f, 0.1f, 0.2f, 0.3f, 0.4f, JxSharedWString()), 1);
    JxCountedPtr<JxMaterial> material;
    gJxGlobalData->materials.At(0, material);
    EXPECT_EQ(material->ambientColor, 0);
    EXPECT_EQ(material->diffuseColor, 3);
    EXPECT_EQ(material->emissiveColor, 6);
    EXPECT_EQ(material->specularColor, 9);
    EXPECT_FLOAT_EQ(material->GetShininess(), 15.0f);
    EXPECT_FLOAT_EQ(material->GetAmbientAlpha(), 0.1f);
    EXPECT_FLOAT_EQ(material->GetDiffuseAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(material->GetEmissiveAlpha(), 0.3f);
    EXPECT_FLOAT_EQ(material->GetSpecularAlpha(), 0.4f);
    EXPECT_EQ(std::u16string(material->GetName()), u"Wood");

    // The fault is armed for one allocation. The call returns -1 and the table keeps its two
    // materials, so no half-made entry is left behind.
    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1);
    EXPECT_EQ(JxCreateMaterial(0, 3, 6, 9, 15.0f, 1, 1, 1, 1, JxSharedWString()), -1);
    EXPECT_EQ(gJxGlobalData->materials.Count(), 2u);
}

struct PictureCase {
    const char* label;
    // Chooses the creation function: true calls JxCreatePictureWithSize, false calls
    // JxCreatePicture, in which case width and height are not passed.
    bool with_size;
    int code;
    std::uint32_t bytes;
    int width;
    int height;
    int result;
};

// Codes 4 and 5 are raw rgb and rgba pixels. They need a size, and the byte count must be exactly
// width x height x 3 or x 4: 2 x 3 pixels take 18 or 24 bytes. For other codes the count is not
// tied to the size, so 10 bytes pass as a 7 x 7 coded image. Codes below 1 and empty data are
// refused.
TEST_F(GlobalDataTest, PicturesOfBadCodesSizesOrByteCountsAreRefused) {
    const std::vector<PictureCase> cases = {
        {"png", false, 2, 10, 0, 0, 0},
        {"other code", false, 13, 10, 0, 0, 0},
        {"no bytes", false, 2, 0, 0, 0, -1},
        {"code 0", false, 0, 10, 0, 0, -1},
        {"negative code", false, -3, 10, 0, 0, -1},
        {"rgb without size", false, 4, 12, 0, 0, -1},
        {"rgba without size", false, 5, 16, 0, 0, -1},
        {"rgba", true, 5, 2 * 3 * 4, 2, 3, 0},
        {"rgb", true, 4, 2 * 3 * 3, 2, 3, 0},
        {"rgba, rgb byte count", true, 5, 2 * 3 * 3, 2, 3, -1},
        {"rgb, one byte more", true, 4, 2 * 3 * 3 + 1, 2, 3, -1},
        {"zero width", true, 5, 0, 0, 3, -1},
        {"negative height", true, 5, 8, 2, -1, -1},
        {"coded image with size", true, 2, 10, 7, 7, 0},
        {"sized, no bytes", true, 2, 0, 7, 7, -1},
        {"sized, code 0", true, 0, 10, 7, 7, -1},
        // 0x40000001 x 4 is 4 in 32 bits.
        {"wrapping size", true, 5, 4, 0x40000001, 1, -1},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::uint32_t before = gJxGlobalData->pictures.Count();
        // A value no call would return, so that a refused call can be seen to leave the output
        // parameter alone.
        int index = -7;
        int result = c.with_size ? JxCreatePictureWithSize(c.code, Bytes(c.bytes), c.width, c.height, index)
                                 : JxCreatePicture(c.code, Bytes(c.bytes), index);
        EXPECT_EQ(result, c.result);
        if (c.result != 0) {
            EXPECT_EQ(index, -7);
            EXPECT_EQ(gJxGlobalData->pictures.Count(), before);
            continue;
        }
        // The new picture goes to the end, so its index is the former count. The test stops here
        // on a mismatch, since the lookup below throws for an index outside the table.
        ASSERT_EQ(index, static_cast<int>(before));
        JxCountedPtr<JxPicture> picture;
        gJxGlobalData->pictures.At(index, picture);
        EXPECT_EQ(picture->code, c.code);
        EXPECT_EQ(picture->bytes.Count(), c.bytes);
        // A picture made without a size stores 0 x 0.
        EXPECT_EQ(picture->width, c.with_size ? c.width : 0);
        EXPECT_EQ(picture->height, c.with_size ? c.height : 0);
    }
}

// The source array is changed after the call. The picture must still show the original first byte,
// 0, from storage of its own.
TEST_F(GlobalDataTest, PicturesCopyTheirBytesAndFailUnderTheFault) {
    JxTArray<std::uint8_t> bytes = Bytes(3);
    int index = -1;
    ASSERT_EQ(JxCreatePicture(3, bytes, index), 0);
    bytes[0] = 99;
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(index, picture);
    EXPECT_NE(picture->bytes.Data(), bytes.Data());
    EXPECT_EQ(picture->bytes[0], 0);

    // One fault serves both creation functions, and the count of 2 covers one call to each. The
    // four bytes for a 1 x 1 rgba picture would be valid, so that -1 can only come from the fault.
    // The third call succeeds with index 1, as the failed ones added nothing.
    JxKernelFailNext(JxKernelFault::CreatePicture, 2);
    EXPECT_EQ(JxCreatePicture(3, bytes, index), -1);
    EXPECT_EQ(JxCreatePictureWithSize(5, Bytes(4), 1, 1, index), -1);
    EXPECT_EQ(JxCreatePicture(3, bytes, index), 0);
    EXPECT_EQ(index, 1);
}

// Nearly all arguments have different values, so two that were swapped on the way to their fields
// would show up.
TEST_F(GlobalDataTest, TextureDefinitionKeepsEveryArgument) {
    int picture = -1;
    ASSERT_EQ(JxCreatePicture(2, Bytes(4), picture), 0);
    // A second picture makes index 1 valid; with only one, the creation below would be refused.
    ASSERT_EQ(JxCreatePicture(2, Bytes(4), picture), 0);
    // A colour object is enough as mapping support, because the test only compares which object is
    // held.
    JxCountedPtr<JxMemoryManageableObject> support(new JxRgbColor());
    JxCountedPtr<JxTextureTransformation> transformation(
        new JxTextureTransformation(0, 0, 0, 0, 0, 1, 1, false, false));
    JxTArray<double> intensities;
    intensities.Add(1.0);
    JxTArray<std::uint8_t> components;
    components.Add(15);
    JxCountedPtr<JxTextureDefinition> out;
    ASSERT_EQ(JxCreateTextureDefinition(1, 2, 3, 4, support, 0x100, intensities, components, 5, 6.5, 7.5, 8.5,
                                        9.5, 10, 11, 12, 13, 14, 15, 16.5, 17, 18, transformation, out),
              0);
    EXPECT_EQ(gJxGlobalData->textureDefinitions.Count(), 0u); // the caller adds it
    const JxTextureDefinition& d = *out;
    EXPECT_EQ(d.GetPictureIndex(), 1);
    EXPECT_EQ(d.dimension, 2);
    EXPECT_EQ(d.mappingType, 3);
    EXPECT_EQ(d.mappingOperator, 4);
    EXPECT_TRUE(d.mappingSupport == support);
    EXPECT_EQ(d.mappingAttributes, 0x100);
    ASSERT_EQ(d.intensities.Count(), 1u);
    EXPECT_EQ(d.intensities[0], 1.0);
    ASSERT_EQ(d.components.Count(), 1u);
    EXPECT_EQ(d.components[0], 15);
    EXPECT_EQ(d.textureFunction, 5);
    EXPECT_EQ(std::vector<double>(d.blendValues, d.blendValues + 4),
              (std::vector<double>{6.5, 7.5, 8.5, 9.5}));
    EXPECT_EQ(std::vector<int>(d.blendModes, d.blendModes + 4), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(d.alphaTest, 14);
    EXPECT_EQ(d.alphaFunction, 15);
    EXPECT_EQ(d.alphaReference, 16.5);
    EXPECT_EQ(d.wrapModes[0], 17);
    EXPECT_EQ(d.wrapModes[1], 18);
    EXPECT_TRUE(d.GetTextureTransformation() == transformation);
}

// With one entry in a table only index 0 is valid, so -1 and 1 probe both sides of the range. A
// refusal returns -1 and leaves the caller's holder null.
TEST_F(GlobalDataTest, TextureDefinitionAndApplicationRefuseIndicesOutsideTheirTables) {
    int picture = -1;
    ASSERT_EQ(JxCreatePicture(2, Bytes(4), picture), 0);
    JxCountedPtr<JxTextureDefinition> definition;
    // Captures the holder by reference, so that the checks below see what each call left in it.
    auto define = [&definition](int picture_index) {
        return JxCreateTextureDefinition(picture_index, 2, 1, 0, {}, 1, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, {}, definition);
    };
    EXPECT_EQ(define(-1), -1);
    EXPECT_EQ(define(1), -1);
    EXPECT_TRUE(definition.IsNull());
    // Index 0 is valid, so this failure comes from the fault alone. The same call right after it
    // succeeds.
    JxKernelFailNext(JxKernelFault::CreateTextureDefinition, 1);
    EXPECT_EQ(define(0), -1);
    ASSERT_EQ(define(0), 0);
    // Creating the definition did not store it. It has to be added here, and a material created,
    // before index 0 is valid for both arguments of the application.
    ASSERT_EQ(gJxGlobalData->AddTextureDefinition(definition, 0), 0);
    ASSERT_EQ(JxCreateMaterial(-1, -1, -1, -1, 0.0f, 1, 1, 1, 1, JxSharedWString()), 0);

    JxCountedPtr<JxTextureApplication> application;
    EXPECT_EQ(JxCreateTextureApplication(-1, 0, 0, application), -1);
    EXPECT_EQ(JxCreateTextureApplication(1, 0, 0, application), -1);
    EXPECT_EQ(JxCreateTextureApplication(0, -1, 0, application), -1);
    EXPECT_EQ(JxCreateTextureApplication(0, 1, 0, application), -1);
    EXPECT_TRUE(application.IsNull());
    JxKernelFailNext(JxKernelFault::CreateTextureApplication, 1);
    EXPECT_EQ(JxCreateTextureApplication(0, 0, 0, application), -1);
    ASSERT_EQ(JxCreateTextureApplication(0, 0, 7, application), 0);
    EXPECT_EQ(application->materialIndex, 0);
    EXPECT_EQ(application->GetTextureDefinitionIndex(), 0);
    EXPECT_EQ(application->applicationValue, 7);
    // A new application is the end of its chain: -1 means that no further texture follows.
    EXPECT_EQ(application->GetNextTexture(), -1);
    EXPECT_EQ(gJxGlobalData->materials.Count(), 1u); // the caller adds it
}

} // namespace
