// The kernel's global data object, its table operations, the creation functions of table entries and the
// reset of the tables for tests.
#include "host/jx_global_data.h"

#include "kernel/jx_kernel_internal.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// In the library's own storage rather than on the heap: a process that unloads the kernel (a module loaded
// and closed again) then leaves no block of it behind.
alignas(JxGlobalData) unsigned char gGlobalDataStorage[sizeof(JxGlobalData)];

// The entries go with the library; the object itself stays, so nothing that runs later finds it destroyed.
__attribute__((destructor)) void EmptyTablesAtUnload() {
    // Releasing the entries here and not in a destructor of the object leaves gJxGlobalData
    // pointing at a live object with empty tables for code that runs later in the unload.
    JxKernelResetGlobalData();
}

} // namespace

// Placement new takes no heap block and registers no destructor call, so the pointer must not be
// passed to delete.
JxGlobalData* gJxGlobalData = new (gGlobalDataStorage) JxGlobalData();

JxGlobalData::~JxGlobalData() {}

// Keeps both a copy and the caller's address. The copy in io stands on its own, while ioSource
// does not keep the caller's record alive.
void JxGlobalData::SetIoAndProgress(const S_io_and_progress& record) {
    io = record;
    ioSource = &record;
}

// Returns the position of the red float, not the number of the colour: the first colour gets 0,
// the second 3, the third 6.
int JxGlobalData::AddColor(const JxRgbColor& color) {
    std::uint32_t index = colors.Count();
    // Room for all three floats first, so that a failed growth leaves no partial colour.
    if (colors.Capacity() - index < 3) {
        // The max guarantees room for the whole colour even if the usual growth step gives less:
        // with 6 floats in a capacity of 8, at least 9 are asked for. The sum is 64-bit so that it
        // cannot wrap before JxCheckedCapacity sees it.
        const std::uint64_t grown =
            std::max(JxGrowCapacity(index, colors.Capacity()), std::uint64_t{index} + 3);
        colors.SetCapacity(JxCheckedCapacity(grown, JxTArray<float>::kCountLimit));
    }
    colors.Add(color.red);
    colors.Add(color.green);
    colors.Add(color.blue);
    return static_cast<int>(index);
}

int JxGlobalData::AddLinePattern(const JxLinePattern& pattern, int) {
    // Checked before the add, so a full table is left unchanged and the index still fits the int
    // returned.
    if (linePatterns.Count() >= static_cast<std::uint32_t>(INT_MAX))
        ThrowStrongAssertFailed();
    return static_cast<int>(linePatterns.Add(pattern));
}

std::uint16_t JxGlobalData::AddLineStyle(const JxCategory1LineStyle& style, int) {
    // Indices are 16 bits wide here. A table of 65534 styles takes one more, at index 65534; with
    // 65535 it refuses, so 0xFFFF is not handed out as an index.
    if (lineStyles.Count() >= 0xFFFF)
        ThrowStrongAssertFailed();
    return static_cast<std::uint16_t>(lineStyles.Add(style));
}

int JxGlobalData::AddTextureDefinition(const JxCountedPtr<JxTextureDefinition>& definition, int) {
    // A null definition is refused before it can take up an index.
    if (definition.IsNull() || textureDefinitions.Count() >= static_cast<std::uint32_t>(INT_MAX))
        ThrowStrongAssertFailed();
    return static_cast<int>(textureDefinitions.Append(definition));
}

int JxGlobalData::AddMaterial(const JxCountedPtr<JxMaterial>& material, int, int) {
    if (material.IsNull() || materials.Count() >= static_cast<std::uint32_t>(INT_MAX))
        ThrowStrongAssertFailed();
    return static_cast<int>(materials.Append(material));
}

// Indices handed out earlier mean nothing after this, since the tables fill from 0 again. It also
// runs at unload, so it must work on tables that are already empty.
void JxKernelResetGlobalData() {
    JxGlobalData& data = *gJxGlobalData;
    data.colors.SetCapacity(0);
    data.linePatterns.Clear();
    data.lineStyles.Clear();
    data.materials.Clear();
    data.textureDefinitions.Clear();
    data.pictures.Clear();
    data.io = S_io_and_progress{};
    // Cleared together with the copy, so that no address of a record that may be gone stays
    // behind.
    data.ioSource = nullptr;
}

// Creates the material and enters it in the table in one step, returning its index. Unlike
// AddMaterial, it reports a null object or a full table as -1 instead of raising an assertion.
int JxCreateMaterial(int ambient, int diffuse, int emissive, int specular, float shininess,
                     float ambient_alpha, float diffuse_alpha, float emissive_alpha, float specular_alpha,
                     const JxSharedWString& name) {
    JxCountedPtr<JxMaterial> material(new JxMaterial(ambient, diffuse, emissive, specular, shininess,
                                                     ambient_alpha, diffuse_alpha, emissive_alpha,
                                                     specular_alpha));
    // operator new can yield null here, so this test has to come before SetName. On a full table
    // the counted pointer lets go of the new material on return.
    if (material.IsNull() || gJxGlobalData->materials.Count() >= static_cast<std::uint32_t>(INT_MAX))
        return -1;
    material->SetName(name);
    return static_cast<int>(gJxGlobalData->materials.Append(material));
}

namespace {

// Appends a new picture; -1 when no memory is left for it.
int AddPicture(int code, const JxTArray<std::uint8_t>& bytes, int width, int height, int& index) {
    if (gJxGlobalData->pictures.Count() >= static_cast<std::uint32_t>(INT_MAX))
        return -1;
    JxCountedPtr<JxPicture> picture(new JxPicture(code, bytes, width, height));
    if (picture.IsNull())
        return -1;
    index = static_cast<int>(gJxGlobalData->pictures.Append(picture));
    return 0;
}

// The sign is tested before the cast, which would turn -1 into 4294967295. An index equal to count
// is outside, so an empty table accepts none.
bool InTable(int index, std::uint32_t count) {
    return index >= 0 && static_cast<std::uint32_t>(index) < count;
}

} // namespace

int JxCreatePicture(int code, const JxTArray<std::uint8_t>& bytes, int& index) {
    // Asked before the arguments are checked, so a call with bad arguments also counts against an
    // armed fault's skip and count.
    if (JxKernelTakeFault(JxKernelFault::CreatePicture))
        return -1;
    // Raw pixels cannot be read without a size.
    if (bytes.Count() == 0 || code <= 0 || code == kJxPictureRgb || code == kJxPictureRgba)
        return -1;
    // Width and height of 0 record that the caller gave no size.
    return AddPicture(code, bytes, 0, 0, index);
}

int JxCreatePictureWithSize(int code, const JxTArray<std::uint8_t>& bytes, int width, int height,
                            int& index) {
    if (JxKernelTakeFault(JxKernelFault::CreatePicture))
        return -1;
    if (bytes.Count() == 0 || code <= 0 || width <= 0 || height <= 0)
        return -1;
    // Both factors are positive ints, so the product stays below 2^62 and even four times it fits
    // in 64 bits.
    std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Raw pixels must fill the size exactly, with no row padding: 2 by 2 takes 12 bytes as RGB and
    // 16 as RGBA. For other codes the byte count is not compared with the size.
    if ((code == kJxPictureRgb && bytes.Count() != pixels * 3) ||
        (code == kJxPictureRgba && bytes.Count() != pixels * 4))
        return -1;
    return AddPicture(code, bytes, width, height, index);
}

// Hands the definition back through out without entering it in the table; AddTextureDefinition
// does that and gives the index that JxCreateTextureApplication takes.
int JxCreateTextureDefinition(
    int picture_index, std::uint8_t dimension, int mapping_type, int mapping_operator,
    const JxCountedPtr<JxMemoryManageableObject>& mapping_support, int mapping_attributes,
    const JxTArray<double>& intensities, const JxTArray<std::uint8_t>& components, int texture_function,
    double blend0, double blend1, double blend2, double blend3, int mode0, int mode1, int mode2, int mode3,
    std::uint8_t alpha_test, int alpha_function, double alpha_reference, int wrap0, int wrap1,
    const JxCountedPtr<JxTextureTransformation>& transformation, JxCountedPtr<JxTextureDefinition>& out) {
    if (JxKernelTakeFault(JxKernelFault::CreateTextureDefinition))
        return -1;
    // The picture must already be in the table, so it has to be created before the definition that
    // uses it.
    if (!InTable(picture_index, gJxGlobalData->pictures.Count()))
        return -1;
    JxCountedPtr<JxTextureDefinition> definition(new JxTextureDefinition());
    if (definition.IsNull())
        return -1;
    JxTextureDefinition& d = *definition;
    d.pictureIndex = picture_index;
    d.dimension = dimension;
    d.mappingType = mapping_type;
    d.mappingOperator = mapping_operator;
    d.mappingSupport = mapping_support;
    d.mappingAttributes = mapping_attributes;
    d.intensities = intensities;
    d.components = components;
    d.textureFunction = texture_function;
    d.blendValues[0] = blend0;
    d.blendValues[1] = blend1;
    d.blendValues[2] = blend2;
    d.blendValues[3] = blend3;
    d.blendModes[0] = mode0;
    d.blendModes[1] = mode1;
    d.blendModes[2] = mode2;
    d.blendModes[3] = mode3;
    d.alphaTest = alpha_test;
    d.alphaFunction = alpha_function;
    d.alphaReference = alpha_reference;
    d.wrapModes[0] = wrap0;
    d.wrapModes[1] = wrap1;
    d.transformation = transformation;
    // Assigned last, so each failing return above leaves the caller's pointer as it was.
    out = definition;
    return 0;
}

int JxCreateTextureApplication(int material, int definition, int value,
                               JxCountedPtr<JxTextureApplication>& out) {
    if (JxKernelTakeFault(JxKernelFault::CreateTextureApplication))
        return -1;
    // Both indices must name existing entries, so the material and the definition go into their
    // tables first. The application stores the indices, which a reset of the tables makes stale.
    if (!InTable(material, gJxGlobalData->materials.Count()) ||
        !InTable(definition, gJxGlobalData->textureDefinitions.Count()))
        return -1;
    JxCountedPtr<JxTextureApplication> application(new JxTextureApplication(material, definition, value));
    if (application.IsNull())
        return -1;
    out = application;
    return 0;
}
