// Materials, texture applications and definitions, texture transformations and pictures of the global tables.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_matrix.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"

#include <cstdint>

#pragma GCC visibility push(default)

// One value of a material attribute.
struct JxAttributeValue {
    static constexpr std::int32_t kTypeReal = 2;

    std::int32_t GetType() const { return type; }
    double GetReal() const { return real; }

    std::int32_t type = 0;
    double real = 0.0;
};

// A named list of values on a material (the glTF factors of a texture application among them).
class JxAttribute {
public:
    const JxSharedWString& GetName() const { return name; }
    std::uint32_t GetValueCount() const { return values.Count(); }
    // An index outside the values throws JxStrongAssertFailed.
    const JxAttributeValue& GetValue(std::uint32_t i) const { return values[i]; }

    JxSharedWString name;
    JxTArray<JxAttributeValue> values;
};

// A plain material: four colours of the colour table, their alphas, a shininess. Made by JxCreateMaterial.
class JxMaterial : public JxPRCBase {
public:
    static constexpr int kClassId = 1001610;

    JxMaterial(std::int32_t ambient, std::int32_t diffuse, std::int32_t emissive, std::int32_t specular,
               float shininess_value, float ambient_alpha, float diffuse_alpha, float emissive_alpha,
               float specular_alpha);
    JxMaterial(const JxMaterial&) = delete;
    JxMaterial& operator=(const JxMaterial&) = delete;
    ~JxMaterial() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxMaterial"; }

    virtual bool IsTextureApplication() const { return false; }

    // True, with red, green and blue, when the index names a whole colour of the colour table (a multiple of
    // 3 whose three floats all lie in the table); false otherwise, the outputs untouched.
    virtual bool GetAmbient(float& red, float& green, float& blue) const;
    virtual bool GetDiffuse(float& red, float& green, float& blue) const;
    virtual bool GetEmissive(float& red, float& green, float& blue) const;
    virtual bool GetSpecular(float& red, float& green, float& blue) const;
    virtual float GetAmbientAlpha() const;
    virtual float GetDiffuseAlpha() const;
    virtual float GetEmissiveAlpha() const;
    virtual float GetSpecularAlpha() const;
    virtual float GetShininess() const;

    // The first attribute of that name (compared unit by unit), or null.
    const JxAttribute* FindAttribute(const JxSharedWString& attribute_name) const;
    // Appends an attribute holding one real value; for tests and the model builder.
    void AddAttribute(const JxSharedWString& attribute_name, double value);

    // Colour-table indices, -1 for none.
    std::int32_t ambientColor = -1;
    std::int32_t diffuseColor = -1;
    std::int32_t emissiveColor = -1;
    std::int32_t specularColor = -1;
    float shininess = 0.0f;
    float ambientAlpha = 1.0f;
    float diffuseAlpha = 1.0f;
    float emissiveAlpha = 1.0f;
    float specularAlpha = 1.0f;
    JxObjectArray<JxAttribute> attributes;
};

// A texture on a material, an entry of the material table itself. Its colours, alphas and shininess are those
// of the entry at its material index (no colours when that entry is not a plain material; alphas 1.0 and
// shininess 0.0 when the index lies outside the table). Made by JxCreateTextureApplication.
class JxTextureApplication : public JxMaterial {
public:
    static constexpr int kClassId = 1001611;

    JxTextureApplication(std::int32_t material, std::int32_t definition, std::int32_t value);
    ~JxTextureApplication() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxMaterial::IsA(class_id); }
    const char* GetClassName() const override { return "JxTextureApplication"; }

    bool IsTextureApplication() const override { return true; }
    bool GetAmbient(float& red, float& green, float& blue) const override;
    bool GetDiffuse(float& red, float& green, float& blue) const override;
    bool GetEmissive(float& red, float& green, float& blue) const override;
    bool GetSpecular(float& red, float& green, float& blue) const override;
    float GetAmbientAlpha() const override;
    float GetDiffuseAlpha() const override;
    float GetEmissiveAlpha() const override;
    float GetSpecularAlpha() const override;
    float GetShininess() const override;

    std::int32_t GetTextureDefinitionIndex() const { return textureDefinitionIndex; }
    // The material-table index of the next application of the chain, -1 at its end.
    std::int32_t GetNextTexture() const { return nextTexture; }
    void SetNextTexture(std::int32_t next) { nextTexture = next; }

    std::int32_t materialIndex = -1;
    std::int32_t textureDefinitionIndex = -1;
    std::int32_t applicationValue = 0;
    std::int32_t nextTexture = -1;
};

// How a texture's coordinates are transformed: five and two values from construction, and the matrix with its
// three flags from SetMatrix.
class JxTextureTransformation : public JxPRCBase {
public:
    static constexpr int kClassId = 1001613;

    JxTextureTransformation(double v0, double v1, double v2, double v3, double v4, double s0, double s1,
                            bool flag0, bool flag1);
    JxTextureTransformation(const JxTextureTransformation&) = delete;
    JxTextureTransformation& operator=(const JxTextureTransformation&) = delete;
    ~JxTextureTransformation() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxTextureTransformation"; }

    void SetMatrix(const JxMatrix& m, bool flag0, bool flag1, bool flag2);

    double values[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double scales[2] = {1.0, 1.0};
    bool flags[2] = {false, false};
    // The identity until SetMatrix.
    JxMatrix matrix;
    bool matrixFlags[3] = {false, false, false};
};

// The kernel's picture codes; any other code marks an image to decode.
inline constexpr int kJxPictureBmp = 1;
inline constexpr int kJxPicturePng = 2;
inline constexpr int kJxPictureJpeg = 3;
inline constexpr int kJxPictureRgb = 4;  // raw pixels, three bytes each
inline constexpr int kJxPictureRgba = 5; // raw pixels, four bytes each

// What JxTextureDefinition::GetPicture gives: the picture's code, bytes (owned by the picture), size in
// bytes, width and height (0 for coded images).
struct JxPictureRecord {
    int code;
    const std::uint8_t* data;
    std::uint32_t size;
    int width;
    int height;
};

// A picture of the global table: its code (kJxPictureBmp and the others above), bytes and size.
class JxPicture : public JxPRCBase {
public:
    static constexpr int kClassId = 1001630;

    // The bytes are copied.
    JxPicture(int picture_code, const JxTArray<std::uint8_t>& picture_bytes, int picture_width,
              int picture_height);
    JxPicture(const JxPicture&) = delete;
    JxPicture& operator=(const JxPicture&) = delete;
    ~JxPicture() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxPicture"; }

    int code = 0;
    JxTArray<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
};

// A texture: its picture, its mapping attributes (bits: 0x1 diffuse, 0x2 height, 0x100 emissive, ...) and
// its transformation, with every other value it was made with. Made by JxCreateTextureDefinition.
class JxTextureDefinition : public JxPRCBase {
public:
    static constexpr int kClassId = 1001612;

    JxTextureDefinition() = default;
    JxTextureDefinition(const JxTextureDefinition&) = delete;
    JxTextureDefinition& operator=(const JxTextureDefinition&) = delete;
    ~JxTextureDefinition() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxTextureDefinition"; }

    std::int32_t GetPictureIndex() const { return pictureIndex; }
    // Any mapping bit set.
    bool HasMappingAttributes() const { return mappingAttributes != 0; }
    // Every bit of bits set.
    bool HasMappingAttribute(std::int32_t bits) const { return (mappingAttributes & bits) == bits; }
    // The holder of the transformation; null for none.
    const JxCountedPtr<JxTextureTransformation>& GetTextureTransformation() const { return transformation; }
    // The transformation's matrix, or the identity without a transformation.
    JxMatrix GetTransformationMatrix() const;
    // False, record untouched, when the picture index lies outside the picture table.
    bool GetPicture(JxPictureRecord& out) const;

    // In the order of JxCreateTextureDefinition's arguments.
    std::int32_t pictureIndex = -1;
    std::uint8_t dimension = 0;
    std::int32_t mappingType = 0;
    std::int32_t mappingOperator = 0;
    JxCountedPtr<JxMemoryManageableObject> mappingSupport;
    std::int32_t mappingAttributes = 0;
    JxTArray<double> intensities;
    JxTArray<std::uint8_t> components;
    std::int32_t textureFunction = 0;
    double blendValues[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t blendModes[4] = {0, 0, 0, 0};
    std::uint8_t alphaTest = 0;
    std::int32_t alphaFunction = 0;
    double alphaReference = 0.0;
    std::int32_t wrapModes[2] = {0, 0};
    JxCountedPtr<JxTextureTransformation> transformation;
};

#pragma GCC visibility pop
