// Assimp meshes to the kernel's representation items: triangle models, wires and point sets.
#include "reader/mesh_convert.h"

#include "base/io_and_progress.h"
#include "base/unit_clamp.h"
#include "reader/ai_name.h"
#include "reader/reader_progress.h"

#include <assimp/material.h>

namespace {

// The kernel's kind of the item made from a triangle mesh.
constexpr std::int32_t kTriangleItemKind = 1000030;
// The float that follows the face list of the reader's triangle tessellations.
constexpr float kTessellationValue = 30.0f;
// The first colour byte of a face group: four bytes a corner.
constexpr std::uint8_t kColorsWithAlpha = 1;

bool HasVertices(const aiMesh& mesh) {
    return mesh.mNumVertices != 0 && mesh.mVertices != nullptr;
}

// Every face holds at least corners indices, and those that are read name vertices of the mesh.
bool FacesFit(const aiMesh& mesh, unsigned corners) {
    // A mesh without faces passes, whatever its face pointer; the converters then make an item
    // with no triangles, wires or points.
    if (mesh.mNumFaces != 0 && mesh.mFaces == nullptr)
        return false;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // More indices than needed are accepted. With corners 3 a quad passes, and only its first
        // three corners are checked and later used.
        if (face.mNumIndices < corners || face.mIndices == nullptr)
            return false;
        for (unsigned k = 0; k < corners; ++k) {
            if (face.mIndices[k] >= mesh.mNumVertices)
                return false;
        }
    }
    return true;
}

// Lists sized once to what they will hold; a size past the list's limit throws as growth would.
template <class T>
void SetExactCapacity(JxTArray<T>& list, std::uint64_t n) {
    // Tested while n is still 64 bits wide, since the cast below would cut a larger size down to a
    // small one without notice.
    if (n > JxTArray<T>::kCountLimit)
        ThrowStrongAssertFailed();
    list.SetCapacity(static_cast<std::uint32_t>(n));
}

// Entries of the triangle index list per triangle: per corner a normal, a point and, textured, a texture
// position.
std::uint32_t EntriesPerTriangle(std::uint16_t kind) {
    return kind == kJxFaceKindTexturedTriangles ? 9 : 6;
}

// A fresh list, filled in place rather than item by item: these lists hold most of a read's numbers.
void AddVectors(JxTArray<float>& list, const aiVector3D* vectors, unsigned count) {
    SetExactCapacity(list, 3 * std::uint64_t{count});
    list.Resize(3 * count);
    float* out = list.Data();
    for (unsigned v = 0; v < count; ++v) {
        out[3 * std::size_t{v}] = vectors[v].x;
        out[3 * std::size_t{v} + 1] = vectors[v].y;
        out[3 * std::size_t{v} + 2] = vectors[v].z;
    }
}

void AddUvs(JxTArray<float>& list, const aiVector3D* uvs, unsigned count) {
    SetExactCapacity(list, 2 * std::uint64_t{count});
    list.Resize(2 * count);
    float* out = list.Data();
    for (unsigned v = 0; v < count; ++v) {
        out[2 * std::size_t{v}] = uvs[v].x;
        out[2 * std::size_t{v} + 1] = uvs[v].y;
    }
}

// Clamped first: out-of-range components would wrap, and a float beyond the integer's range (or NaN) has no
// integer value.
std::uint8_t ColorByte(float component) {
    return static_cast<std::uint8_t>(double{ClampUnit(component)} * 255.0);
}

// Colours are stored per corner, not per vertex: a vertex shared by two triangles is written
// twice. The leading format byte goes in once, before the first triangle, so two triangles make 1
// + 2 * 3 * 4 = 25 bytes.
void AddCornerColors(JxTArray<std::uint8_t>& colors, const aiColor4D* vertex_colors, const aiFace& face) {
    if (colors.Count() == 0)
        colors.Add(kColorsWithAlpha);
    for (unsigned k = 0; k < 3; ++k) {
        const aiColor4D& color = vertex_colors[face.mIndices[k]];
        colors.Add(ColorByte(color.r));
        colors.Add(ColorByte(color.g));
        colors.Add(ColorByte(color.b));
        colors.Add(ColorByte(color.a));
    }
}

// The -1 for an index outside the table is the same value that marks a null material, and
// CloseFaceGroup takes both as no style.
std::int32_t StyleOf(const std::vector<std::int32_t>& style_table, unsigned material_index) {
    return material_index < style_table.size() ? style_table[material_index] : -1;
}

// Leaves the item's colour alone when there is no usable material or it has no diffuse colour. The
// colour's alpha is not passed on.
void SetDiffuseColor(const aiMesh& mesh, const aiMaterial* const* materials, unsigned material_count,
                     JxRepresentationItem& item) {
    if (materials == nullptr || mesh.mMaterialIndex >= material_count ||
        materials[mesh.mMaterialIndex] == nullptr)
        return;
    aiColor4D diffuse;
    if (aiGetMaterialColor(materials[mesh.mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse) !=
        aiReturn_SUCCESS)
        return;
    JxRgbColor color(ClampUnit(diffuse.r), ClampUnit(diffuse.g), ClampUnit(diffuse.b));
    bool first_flag = true;
    bool second_flag = true;
    item.SetColor(color, first_flag, second_flag);
}

} // namespace

void PushTriangleIndices(Jx3DTessData& tessellation, std::uint16_t kind, const std::uint32_t points[3],
                         const std::uint32_t normals[3], const std::int64_t textures[3]) {
    JxTArray<std::uint32_t>& indices = tessellation.triangleIndices;
    for (int k = 0; k < 3; ++k) {
        indices.Add(normals[k]);
        // An untextured group has no texture entry at all, so its -1 values are dropped here. In a
        // textured group a -1 would be stored as 0xFFFFFFFF.
        if (kind == kJxFaceKindTexturedTriangles)
            indices.Add(static_cast<std::uint32_t>(textures[k]));
        indices.Add(points[k]);
    }
}

void PushFaceIndices(const aiMesh& mesh, std::uint16_t kind, const aiFace& face, Jx3DTessData& tessellation) {
    // The normal and texture lists run parallel to the vertices.
    bool textured = mesh.GetNumUVChannels() != 0;
    std::uint32_t points[3];
    std::uint32_t normals[3];
    std::int64_t textures[3];
    for (int k = 0; k < 3; ++k) {
        std::uint32_t vertex = face.mIndices[k];
        // The entries are positions in the flat lists, not vertex numbers: vertex 5 gives point
        // 15, normal 15 and texture 10.
        points[k] = 3 * vertex;
        normals[k] = 3 * vertex;
        // 64 bits hold -1 as well as twice any 32-bit vertex number.
        textures[k] = textured ? 2 * std::int64_t{vertex} : -1;
    }
    PushTriangleIndices(tessellation, kind, points, normals, textures);
}

int CloseFaceGroup(Jx3DTessData& tessellation, std::uint32_t& triangle_count, std::uint32_t& start,
                   std::uint16_t kind, std::int32_t& style_index, JxTArray<std::uint8_t>& colors) {
    // One element more, without spare room: a mesh has one group.
    JxObjectArray<JxTessFaceData>& faces = tessellation.faces;
    std::uint32_t last = faces.Count();
    if (last == JxObjectArray<JxTessFaceData>::kCountLimit)
        ThrowStrongAssertFailed();
    faces.SetCapacity(last + 1);
    faces.Add(JxTessFaceData());
    JxTessFaceData& group = faces[last];

    group.kind = kind;
    group.start = start;
    if (style_index != -1)
        group.styles.Add(static_cast<std::uint16_t>(style_index));
    style_index = -1;

    group.textureCoordinateCount = kind == kJxFaceKindTexturedTriangles ? 1 : 0;
    group.triangleCounts.Add(triangle_count);
    start += EntriesPerTriangle(kind) * triangle_count;

    if (colors.Count() != 0) {
        std::uint64_t expected = 4 * group.CountVertices() + 1;
        if (colors.Count() != expected)
            gIoAndProgress.trace(u"Warning, incoherent VertexColor datas %u instead %u\n",
                                 static_cast<unsigned>(colors.Count()), static_cast<unsigned>(expected));
        group.colors = colors;
        colors.SetCount(0);
    }

    group.groupValue = 1;
    triangle_count = 0;
    return 0;
}

int ConvertTriangleMesh(const aiMesh& mesh, const std::vector<std::int32_t>& style_table,
                        JxCountedPtr<JxRepresentationItem>& item) {
    if (!HasVertices(mesh) || mesh.mNormals == nullptr || !FacesFit(mesh, 3))
        return -1;

    JxCountedPtr<Jx3DTessData> tessellation(new Jx3DTessData());
    AddVectors(tessellation->coordinates, mesh.mVertices, mesh.mNumVertices);
    AddVectors(tessellation->normals, mesh.mNormals, mesh.mNumVertices);
    bool textured = mesh.GetNumUVChannels() != 0;
    if (textured)
        AddUvs(tessellation->textureCoordinates, mesh.mTextureCoords[0], mesh.mNumVertices);
    tessellation->value16 &= 0xFF00;
    tessellation->value = kTessellationValue;
    tessellation->flags &= ~std::uint16_t{1};

    std::uint16_t kind = textured ? kJxFaceKindTexturedTriangles : kJxFaceKindTriangles;
    std::uint32_t triangle_count = 0;
    std::uint32_t start = 0;
    std::int32_t style_index = -1;
    JxTArray<std::uint8_t> colors;
    const aiColor4D* vertex_colors = mesh.mColors[0];
    // Sized once, as the faces fill them in turn: growth would copy them again and again.
    SetExactCapacity(tessellation->triangleIndices, std::uint64_t{EntriesPerTriangle(kind)} * mesh.mNumFaces);
    if (vertex_colors != nullptr && mesh.mNumFaces != 0)
        SetExactCapacity(colors, 1 + 12 * std::uint64_t{mesh.mNumFaces});
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        ProgressStep();
        // A mesh has one material, so it makes one face group.
        if (f == 0)
            style_index = StyleOf(style_table, mesh.mMaterialIndex);
        const aiFace& face = mesh.mFaces[f];
        PushFaceIndices(mesh, kind, face, *tessellation);
        if (vertex_colors != nullptr)
            AddCornerColors(colors, vertex_colors, face);
        ++triangle_count;
    }
    int result = CloseFaceGroup(*tessellation, triangle_count, start, kind, style_index, colors);

    JxCountedPtr<JxPolyBrepModel> model(new JxPolyBrepModel());
    model->SetKind(kTriangleItemKind);
    if (model->SetTessellation(tessellation) != 0)
        return -1;
    model->SetName(SharedNameOf(mesh.mName));
    item = model;
    return result;
}

int ConvertLineMesh(const aiMesh& mesh, const aiMaterial* const* materials, unsigned material_count,
                    JxCountedPtr<JxRepresentationItem>& item) {
    if (!HasVertices(mesh) || !FacesFit(mesh, 2))
        return -1;

    JxCountedPtr<Jx3DWireTessData> tessellation(new Jx3DWireTessData());
    AddVectors(tessellation->coordinates, mesh.mVertices, mesh.mNumVertices);
    JxTArray<std::uint32_t>& wires = tessellation->wireIndices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Each face becomes a wire of its own: the number of points, then their positions in the
        // coordinate list. A face with vertices 4 and 7 adds 2, 12, 21. Segments that share a
        // vertex are not joined.
        wires.Add(2);
        wires.Add(3 * face.mIndices[0]);
        wires.Add(3 * face.mIndices[1]);
    }

    JxCountedPtr<JxPolyWire> wire(new JxPolyWire());
    if (wire->SetTessellation(tessellation) != 0)
        return -1;
    // Wires and point sets take the colour straight from the material; the style table serves
    // triangle meshes only.
    SetDiffuseColor(mesh, materials, material_count, *wire);
    wire->SetName(SharedNameOf(mesh.mName));
    item = wire;
    return 0;
}

int ConvertPointMesh(const aiMesh& mesh, const aiMaterial* const* materials, unsigned material_count,
                     JxCountedPtr<JxRepresentationItem>& item) {
    if (!HasVertices(mesh) || !FacesFit(mesh, 1))
        return -1;

    // Not merged: a vertex named twice gives two points, one named by no face none.
    JxObjectArray<double[3]> points;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiVector3D& vertex = mesh.mVertices[mesh.mFaces[f].mIndices[0]];
        const double point[3] = {vertex.x, vertex.y, vertex.z};
        points.Add(point);
    }

    // Built after the loop, since the points are handed over in the constructor. There is no
    // tessellation to refuse here, so nothing fails after the first check.
    JxCountedPtr<JxPointSet> point_set(new JxPointSet(points));
    SetDiffuseColor(mesh, materials, material_count, *point_set);
    point_set->SetName(SharedNameOf(mesh.mName));
    item = point_set;
    return 0;
}
