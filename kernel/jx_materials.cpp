// The kernel's parts of materials, texture applications and definitions, texture transformations, pictures.
#include "host/jx_materials.h"

#include "host/jx_global_data.h"

namespace {

// The colour whose red float is at index, when all three floats lie in the colour table.
bool ColorAt(std::int32_t index, float& red, float& green, float& blue) {
    const JxTArray<float>& colors = gJxGlobalData->colors;
    // An index counts floats, not colours, and must start a triple: with 6 floats in the table, 0
    // and 3 pass, 4 fails the remainder test and 6 fails because 6 + 3 > 6. The sum is made in 64
    // bits, since adding 3 to an index near the int32 maximum would overflow. On failure the three
    // outputs keep their old values.
    if (index < 0 || index % 3 != 0 || std::uint64_t(index) + 3 > colors.Count())
        return false;
    std::uint32_t i = static_cast<std::uint32_t>(index);
    red = colors[i];
    green = colors[i + 1];
    blue = colors[i + 2];
    return true;
}

// The sign is tested first, so the cast only sees values that fit the unsigned type.
bool InMaterialTable(std::int32_t index) {
    return index >= 0 && static_cast<std::uint32_t>(index) < gJxGlobalData->materials.Count();
}

// The plain material that application's chain of material indices ends at, held in keep; null when an index
// leaves the table. At most one step per table entry, so an application that names itself ends too.
const JxMaterial* BaseMaterial(const JxTextureApplication& application, JxCountedPtr<JxMaterial>& keep) {
    std::int32_t index = application.materialIndex;
    // The entry count is bound enough: a chain with more steps than the table has entries must
    // have met one of them twice. With 4 entries at most 4 lookups are made, and a circle then
    // falls out of the loop to the null below.
    for (std::uint32_t steps = gJxGlobalData->materials.Count(); steps > 0; --steps) {
        if (!InMaterialTable(index))
            return nullptr;
        gJxGlobalData->materials.At(index, keep);
        if (keep.IsNull())
            return nullptr;
        if (!keep->IsTextureApplication())
            return keep.GetRaw();
        // The next index is read while keep still holds this entry, before the following At call
        // replaces it. The cast relies on the IsTextureApplication test just above.
        index = static_cast<const JxTextureApplication*>(keep.GetRaw())->materialIndex;
    }
    return nullptr;
}

// The entry at application's material index when it is a plain material, held in keep.
const JxMaterial* PlainEntry(const JxTextureApplication& application, JxCountedPtr<JxMaterial>& keep) {
    // Looks one step deep, unlike BaseMaterial: an application that names another application
    // gives null here, so the colour getters return false where the alpha and shininess getters go
    // on down the chain.
    if (!InMaterialTable(application.materialIndex))
        return nullptr;
    gJxGlobalData->materials.At(application.materialIndex, keep);
    if (keep.IsNull() || keep->IsTextureApplication())
        return nullptr;
    return keep.GetRaw();
}

} // namespace

// Stores the colour indices unchecked. ColorAt tests them at each read, so -1 serves as an index
// that yields no colour.
JxMaterial::JxMaterial(std::int32_t ambient, std::int32_t diffuse, std::int32_t emissive,
                       std::int32_t specular, float shininess_value, float ambient_alpha, float diffuse_alpha,
                       float emissive_alpha, float specular_alpha)
    : ambientColor(ambient), diffuseColor(diffuse), emissiveColor(emissive), specularColor(specular),
      shininess(shininess_value), ambientAlpha(ambient_alpha), diffuseAlpha(diffuse_alpha),
      emissiveAlpha(emissive_alpha), specularAlpha(specular_alpha) {}

JxMaterial::~JxMaterial() {}

bool JxMaterial::GetAmbient(float& red, float& green, float& blue) const {
    return ColorAt(ambientColor, red, green, blue);
}
bool JxMaterial::GetDiffuse(float& red, float& green, float& blue) const {
    return ColorAt(diffuseColor, red, green, blue);
}
bool JxMaterial::GetEmissive(float& red, float& green, float& blue) const {
    return ColorAt(emissiveColor, red, green, blue);
}
bool JxMaterial::GetSpecular(float& red, float& green, float& blue) const {
    return ColorAt(specularColor, red, green, blue);
}
float JxMaterial::GetAmbientAlpha() const {
    return ambientAlpha;
}
float JxMaterial::GetDiffuseAlpha() const {
    return diffuseAlpha;
}
float JxMaterial::GetEmissiveAlpha() const {
    return emissiveAlpha;
}
float JxMaterial::GetSpecularAlpha() const {
    return specularAlpha;
}
float JxMaterial::GetShininess() const {
    return shininess;
}

// Returns the first match in order of adding. The pointer leads into this material's own array, so
// it must not be used after the material is gone. A name without text finds nothing.
const JxAttribute* JxMaterial::FindAttribute(const JxSharedWString& attribute_name) const {
    if (attribute_name.Text() == nullptr)
        return nullptr;
    for (std::uint32_t i = 0; i < attributes.Count(); ++i) {
        if (JxWideCompare(attributes[i].name.Text(), attribute_name.Text()) == 0)
            return &attributes[i];
    }
    return nullptr;
}

// Appends without looking for the name: adding one name twice leaves two entries, and
// FindAttribute gives the earlier.
void JxMaterial::AddAttribute(const JxSharedWString& attribute_name, double value) {
    JxAttribute attribute;
    attribute.name = attribute_name;
    attribute.values.Add(JxAttributeValue{JxAttributeValue::kTypeReal, value});
    attributes.Add(attribute);
}

// The inherited colour indices are -1 because an application's getters answer from the material
// table, not from its own fields.
JxTextureApplication::JxTextureApplication(std::int32_t material, std::int32_t definition, std::int32_t value)
    : JxMaterial(-1, -1, -1, -1, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f), materialIndex(material),
      textureDefinitionIndex(definition), applicationValue(value) {}

JxTextureApplication::~JxTextureApplication() {}

// keep holds the entry until the call on it is done. PlainEntry has ruled out applications, so
// that call does not come back here.
bool JxTextureApplication::GetAmbient(float& red, float& green, float& blue) const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* entry = PlainEntry(*this, keep);
    return entry != nullptr && entry->GetAmbient(red, green, blue);
}
bool JxTextureApplication::GetDiffuse(float& red, float& green, float& blue) const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* entry = PlainEntry(*this, keep);
    return entry != nullptr && entry->GetDiffuse(red, green, blue);
}
bool JxTextureApplication::GetEmissive(float& red, float& green, float& blue) const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* entry = PlainEntry(*this, keep);
    return entry != nullptr && entry->GetEmissive(red, green, blue);
}
bool JxTextureApplication::GetSpecular(float& red, float& green, float& blue) const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* entry = PlainEntry(*this, keep);
    return entry != nullptr && entry->GetSpecular(red, green, blue);
}
// Reads the field from the plain material at the end of the chain; 1.0 is the answer when the
// chain has no such end.
float JxTextureApplication::GetAmbientAlpha() const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* base = BaseMaterial(*this, keep);
    return base != nullptr ? base->ambientAlpha : 1.0f;
}
float JxTextureApplication::GetDiffuseAlpha() const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* base = BaseMaterial(*this, keep);
    return base != nullptr ? base->diffuseAlpha : 1.0f;
}
float JxTextureApplication::GetEmissiveAlpha() const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* base = BaseMaterial(*this, keep);
    return base != nullptr ? base->emissiveAlpha : 1.0f;
}
float JxTextureApplication::GetSpecularAlpha() const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* base = BaseMaterial(*this, keep);
    return base != nullptr ? base->specularAlpha : 1.0f;
}
// Falls back to 0.0, the shininess that the constructor gives an application, where the alphas
// fall back to 1.0.
float JxTextureApplication::GetShininess() const {
    JxCountedPtr<JxMaterial> keep;
    const JxMaterial* base = BaseMaterial(*this, keep);
    return base != nullptr ? base->shininess : 0.0f;
}

JxTextureTransformation::JxTextureTransformation(double v0, double v1, double v2, double v3, double v4,
                                                 double s0, double s1, bool flag0, bool flag1)
    : values{v0, v1, v2, v3, v4}, scales{s0, s1}, flags{flag0, flag1} {}

JxTextureTransformation::~JxTextureTransformation() {}

void JxTextureTransformation::SetMatrix(const JxMatrix& m, bool flag0, bool flag1, bool flag2) {
    matrix = m;
    matrixFlags[0] = flag0;
    matrixFlags[1] = flag1;
    matrixFlags[2] = flag2;
}

JxPicture::JxPicture(int picture_code, const JxTArray<std::uint8_t>& picture_bytes, int picture_width,
                     int picture_height)
    : code(picture_code), bytes(picture_bytes), width(picture_width), height(picture_height) {}

JxPicture::~JxPicture() {}

JxTextureDefinition::~JxTextureDefinition() {}

// A definition without a transformation answers with a default-constructed matrix, so callers need
// no null test.
JxMatrix JxTextureDefinition::GetTransformationMatrix() const {
    if (transformation.IsNull())
        return JxMatrix();
    return transformation->matrix;
}

// Fills out with a pointer to the picture's bytes, not a copy of them, so the record depends on
// the table still holding that picture. Each false return leaves out as it was.
bool JxTextureDefinition::GetPicture(JxPictureRecord& out) const {
    const JxObjectTable<JxPicture>& pictures = gJxGlobalData->pictures;
    if (pictureIndex < 0 || static_cast<std::uint32_t>(pictureIndex) >= pictures.Count())
        return false;
    JxCountedPtr<JxPicture> picture;
    pictures.At(pictureIndex, picture);
    if (picture.IsNull())
        return false;
    // The table keeps the picture, so its bytes outlive this holder.
    out = JxPictureRecord{picture->code, picture->bytes.Data(), picture->bytes.Count(), picture->width,
                          picture->height};
    return true;
}
