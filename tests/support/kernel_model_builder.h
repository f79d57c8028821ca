// Kernel models for tests, built through the kernel's public operations as a reader builds them: occurrences,
// shared parts, items with their tessellations, global table entries, lights and cameras.
#pragma once

#include "host/jx_global_data.h"
#include "host/jx_graphics.h"
#include "host/jx_holders.h"
#include "host/jx_items.h"
#include "host/jx_materials.h"
#include "host/jx_model_file.h"
#include "host/jx_product.h"
#include "host/jx_scene_display.h"
#include "host/jx_tessellation.h"

#include <array>
#include <cstdint>
#include <vector>

// A model on the kernel's heap, held for the test. A fixture member is made before the fixture counts the
// live kernel objects: clear the model (JxModelFile::Clear) in TearDown before they are counted again.
class TestModel {
public:
    TestModel();

    JxModelFile& operator*() const { return *model; }
    JxModelFile* operator->() const { return model.Get(); }
    const JxCountedPtr<JxModelFile>& Holder() const { return model; }

    // A new top-level occurrence, installed as the reader installs its root (SetRootOccurrence with true).
    JxCountedPtr<JxProductOccurrence> AddProduct(const char16_t* name,
                                                 const JxCountedPtr<JxTransformation>& transformation = {});

private:
    JxCountedPtr<JxModelFile> model;
};

// The transformation of the twelve values, as a reader makes it (tolerance 1e-12): null for the identity.
JxCountedPtr<JxTransformation> MakeTransformation(const std::array<double, 12>& columns);
JxCountedPtr<JxTransformation> MakeTranslation(double x, double y, double z);

// An occurrence with its own product information, outside any tree.
JxCountedPtr<JxProductOccurrence> MakeOccurrence(const char16_t* name,
                                                 const JxCountedPtr<JxTransformation>& transformation = {});
// A new occurrence appended to parent's children (the child list then finished).
JxCountedPtr<JxProductOccurrence> AddChild(const JxCountedPtr<JxProductOccurrence>& parent,
                                           const char16_t* name,
                                           const JxCountedPtr<JxTransformation>& transformation = {});
// The occurrence's own part, made when it has none.
JxCountedPtr<JxPartDefinition> OwnPart(const JxCountedPtr<JxProductOccurrence>& occurrence);
// A prototype as a reader shares a part: no transformation, a new part, flags and a graphics record set.
JxCountedPtr<JxProductOccurrence> MakePrototype(const char16_t* name);
// Makes occurrence an instance of prototype, with the flags and the graphics record a reader sets.
void MakeInstance(const JxCountedPtr<JxProductOccurrence>& occurrence,
                  const JxCountedPtr<JxProductOccurrence>& prototype);

// The entity's graphics record, attached (shown, no style) when it has none.
JxGraphicsAttributes& GraphicsOf(JxProductOccurrence& occurrence);
JxGraphicsAttributes& GraphicsOf(JxRepresentationItem& item);
// The record's style index and flag word in one call.
void SetGraphics(JxProductOccurrence& occurrence, std::int32_t style_index, std::uint16_t flags);
void SetGraphics(JxRepresentationItem& item, std::int32_t style_index, std::uint16_t flags);

// One face group of a triangle tessellation.
struct FaceSpec {
    std::uint16_t kind = kJxFaceKindTriangles;
    std::uint32_t start = 0;
    std::uint32_t triangles = 0;
    std::vector<std::uint16_t> styles;
    // The first byte (bit 0: four bytes a corner), then the corners' colours.
    std::vector<std::uint8_t> colors;
    std::uint16_t textureCoordinateCount = 0;
};

struct TriangleSpec {
    std::vector<float> coordinates;
    std::vector<float> normals;
    std::vector<float> textureCoordinates;
    // Positions in the lists above, per face as its kind says.
    std::vector<std::uint32_t> indices;
    std::vector<FaceSpec> faces;
};

// A triangle tessellation holding the TriangleSpec's lists and faces as they are.
JxCountedPtr<Jx3DTessData> MakeTriangles(const TriangleSpec& spec);
// Triangles over points (x, y, z each) with the normal (0, 0, 1) at every point, in one face of kind 2 laid
// out as a reader lays it out (normal 3i, then point 3i, per corner); corners lists three point numbers per
// triangle; a style of -1 leaves the face's style list empty.
JxCountedPtr<Jx3DTessData> MakeSimpleTriangles(const std::vector<float>& points,
                                               const std::vector<std::uint32_t>& corners, int style = -1);
// A wire tessellation: coordinates, polyline words and colour bytes as given.
JxCountedPtr<Jx3DWireTessData> MakeWire(const std::vector<float>& coordinates,
                                        const std::vector<std::uint32_t>& words = {},
                                        const std::vector<std::uint8_t>& colors = {});

// Items added to part, each named and with the graphics record a reader attaches (flag word 1). A refused
// tessellation fails the test.
JxCountedPtr<JxPolyBrepModel> AddPolyBrep(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                          const JxCountedPtr<Jx3DTessData>& tessellation,
                                          std::int32_t kind = 1000030);
// A null tessellation leaves the item without one; shape is what tessellation from parameters copies.
JxCountedPtr<JxBrepModel> AddBrep(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                  const JxCountedPtr<Jx3DTessData>& tessellation,
                                  const JxCountedPtr<Jx3DTessData>& shape = {}, bool solid = false);
JxCountedPtr<JxPolyWire> AddWire(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                 const JxCountedPtr<Jx3DWireTessData>& wire);
// Points as x, y, z in turn.
JxCountedPtr<JxPointSet> AddPointSet(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                     const std::vector<double>& points);
// Gives the item a colour as a reader does (SetColor); its colour-table index.
int SetItemColor(JxRepresentationItem& item, float red, float green, float blue);

// Global table entries; each gives the new index.
int AddColor(float red, float green, float blue);
// A style naming a colour or a material; a transparency of -1 leaves none defined.
std::uint16_t AddColorStyle(int color_index, int transparency = -1);
std::uint16_t AddMaterialStyle(int material_index, int transparency = -1);

struct MaterialSpec {
    // Colour-table indices, -1 for none.
    int ambient = -1;
    int diffuse = -1;
    int emissive = -1;
    int specular = -1;
    float shininess = 0.0f;
    float alphas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const char16_t* name = nullptr;
};
int AddMaterial(const MaterialSpec& spec);
// The material-table entry (a material or a texture application), for what its creation does not set
// (attributes, the next texture); a bad index throws JxStrongAssertFailed.
JxCountedPtr<JxMaterial> MaterialAt(int index);
// With width and height 0 a coded picture (JxCreatePicture), else one with a size.
int AddPicture(int code, const std::vector<std::uint8_t>& bytes, int width = 0, int height = 0);
// A texture definition of the picture, added to its table.
int AddTextureDefinition(int picture_index, int mapping_attributes = 1,
                         const JxCountedPtr<JxTextureTransformation>& transformation = {});
// A texture application of material with definition, added to the material table; next chains another one.
int AddTextureApplication(int material_index, int definition_index, int next = -1);

// Display parameters on occurrence with the lights (their ownership passes) and camera, added as a reader
// adds them (AddSceneDisplayParameters with true when there is a camera).
void AddDisplay(JxProductOccurrence& occurrence, const std::vector<JxLight*>& lights,
                const JxCountedPtr<JxCamera>& camera = {});
JxCountedPtr<JxCamera> MakeCamera(const char16_t* name, double x, double y, double z);
