// The kernel's global data (callback record and the tables of colours, patterns, styles, materials, texture
// definitions and pictures) and the functions that create table entries.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_holders.h"
#include "host/jx_io_and_progress.h"
#include "host/jx_materials.h"
#include "host/jx_object_table.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"
#include "host/jx_styles.h"

#include <cstdint>

#pragma GCC visibility push(default)

// Entries are named by their index and never removed; no table merges equal entries. Only the test reset
// (JxKernelReset) empties the tables.
class JxGlobalData {
public:
    JxGlobalData() = default;
    JxGlobalData(const JxGlobalData&) = delete;
    JxGlobalData& operator=(const JxGlobalData&) = delete;
    ~JxGlobalData();

    // Keeps a copy of the record and its address.
    void SetIoAndProgress(const S_io_and_progress& record);
    // The address last given to SetIoAndProgress, or null.
    const S_io_and_progress* IoSource() const { return ioSource; }

    // Appends red, green and blue; the index of the red float.
    int AddColor(const JxRgbColor& color);
    // Appends a copy; its index.
    int AddLinePattern(const JxLinePattern& pattern, int flags);
    // Appends a copy; its index. The table holds at most 0xFFFF styles (0xFFFF names none): one more throws
    // JxStrongAssertFailed and changes nothing.
    std::uint16_t AddLineStyle(const JxCategory1LineStyle& style, int flags);
    // Appends a reference; its index. A null holder throws JxStrongAssertFailed.
    int AddTextureDefinition(const JxCountedPtr<JxTextureDefinition>& definition, int flags);
    // Appends a reference to a material or texture application; its index. A null holder throws
    // JxStrongAssertFailed.
    int AddMaterial(const JxCountedPtr<JxMaterial>& material, int flags, int options);

    // Red, green, blue of each colour in turn; a colour index is the index of its red float.
    JxTArray<float> colors;
    JxObjectArray<JxLinePattern> linePatterns;
    JxObjectArray<JxCategory1LineStyle> lineStyles;
    // Materials and texture applications.
    JxObjectTable<JxMaterial> materials;
    JxObjectTable<JxTextureDefinition> textureDefinitions;
    JxObjectTable<JxPicture> pictures;

    // The kernel's own state: the copy kept by SetIoAndProgress (all slots null before) and its source.
    S_io_and_progress io = {};
    const S_io_and_progress* ioSource = nullptr;
};

// Made when the kernel loads, never destroyed.
extern JX_API JxGlobalData* gJxGlobalData;

// Each creation function gives 0 (or the new index) on success; a refusal gives -1 and changes no table.

// A new JxMaterial named name, appended to the material table; its index, or -1 when no memory is left.
JX_API int JxCreateMaterial(int ambient, int diffuse, int emissive, int specular, float shininess,
                            float ambient_alpha, float diffuse_alpha, float emissive_alpha,
                            float specular_alpha, const JxSharedWString& name);

// A picture of a coded image (code 1 BMP, 2 PNG, 3 JPEG, or another positive code other than 4 and 5) with a
// copy of bytes, appended to the picture table; index receives its index. Refused: empty bytes, codes <= 0, 4
// and 5 (raw pixels need a size).
JX_API int JxCreatePicture(int code, const JxTArray<std::uint8_t>& bytes, int& index);
// The same with a size. Refused: empty bytes, codes <= 0, a width or height <= 0, and for codes 4 (RGB) and
// 5 (RGBA) a byte count other than width x height x 3 or x 4.
JX_API int JxCreatePictureWithSize(int code, const JxTArray<std::uint8_t>& bytes, int width, int height,
                                   int& index);

// A new texture definition keeping every argument, in out; no table changes
// (JxGlobalData::AddTextureDefinition adds it). Refused: a picture index outside the picture table.
JX_API int JxCreateTextureDefinition(
    int picture_index, std::uint8_t dimension, int mapping_type, int mapping_operator,
    const JxCountedPtr<JxMemoryManageableObject>& mapping_support, int mapping_attributes,
    const JxTArray<double>& intensities, const JxTArray<std::uint8_t>& components, int texture_function,
    double blend0, double blend1, double blend2, double blend3, int mode0, int mode1, int mode2, int mode3,
    std::uint8_t alpha_test, int alpha_function, double alpha_reference, int wrap0, int wrap1,
    const JxCountedPtr<JxTextureTransformation>& transformation, JxCountedPtr<JxTextureDefinition>& out);

// A new texture application of the material-table entry material with the texture definition definition,
// next -1, in out; no table changes (JxGlobalData::AddMaterial adds it). Refused: an index outside its table.
JX_API int JxCreateTextureApplication(int material, int definition, int value,
                                      JxCountedPtr<JxTextureApplication>& out);

#pragma GCC visibility pop
