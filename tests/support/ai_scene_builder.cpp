// Hand-built Assimp scenes for the reader tests.
#include "tests/support/ai_scene_builder.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Builds Assimp meshes, nodes, materials and scenes from plain vectors, copying the lists into
// new[] arrays because Assimp's destructors free them with delete[]. Per-vertex lists must match
// mNumVertices or the call throws, so a mesh gets its vertex count before its normals, UVs or
// colours. MakeAiScene then moves the finished pieces into one scene, which owns them from there
// on.
aiVector3D* CopyVectors(const std::vector<aiVector3D>& from, const aiMesh& mesh) {
    if (from.size() != mesh.mNumVertices)
        throw std::invalid_argument("one entry per vertex");
    auto* copy = new aiVector3D[from.size()];
    std::copy(from.begin(), from.end(), copy);
    return copy;
}

// Moves the holders' objects into a new[] array of raw pointers that the scene frees.
template <class T>
T** HandOver(std::vector<std::unique_ptr<T>>& from, unsigned& count) {
    count = static_cast<unsigned>(from.size());
    if (from.empty())
        return nullptr;
    // Allocated before the first release(), so if new throws the holders still own their objects.
    T** array = new T*[from.size()];
    for (std::size_t i = 0; i < from.size(); ++i)
        array[i] = from[i].release();
    return array;
}

} // namespace

std::unique_ptr<aiMesh> MakeAiMesh(unsigned primitive_types, const std::vector<aiVector3D>& vertices,
                                   const std::vector<std::vector<unsigned>>& faces) {
    auto mesh = std::make_unique<aiMesh>();
    mesh->mPrimitiveTypes = primitive_types;
    // Set before CopyVectors, which checks the list against this count.
    mesh->mNumVertices = static_cast<unsigned>(vertices.size());
    if (!vertices.empty())
        mesh->mVertices = CopyVectors(vertices, *mesh);
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    if (!faces.empty()) {
        mesh->mFaces = new aiFace[faces.size()];
        for (std::size_t f = 0; f < faces.size(); ++f) {
            aiFace& face = mesh->mFaces[f];
            // Faces may differ in size: {{0, 1, 2}, {0, 2}} gives counts 3 and 2. The indices are
            // not checked against the vertex count.
            face.mNumIndices = static_cast<unsigned>(faces[f].size());
            if (!faces[f].empty()) {
                face.mIndices = new unsigned[faces[f].size()];
                std::copy(faces[f].begin(), faces[f].end(), face.mIndices);
            }
        }
    }
    return mesh;
}

void SetAiNormals(aiMesh& mesh, const std::vector<aiVector3D>& normals) {
    delete[] mesh.mNormals;
    // Cleared because CopyVectors may throw; the mesh's destructor would otherwise free the old
    // array a second time. After a throw the mesh has no normals.
    mesh.mNormals = nullptr;
    mesh.mNormals = CopyVectors(normals, mesh);
}

void SetAiUvs(aiMesh& mesh, const std::vector<aiVector3D>& uvs) {
    delete[] mesh.mTextureCoords[0];
    mesh.mTextureCoords[0] = nullptr;
    mesh.mTextureCoords[0] = CopyVectors(uvs, mesh);
    // Two components mark the channel as 2D, so z carries no meaning.
    mesh.mNumUVComponents[0] = 2;
}

void SetAiColors(aiMesh& mesh, const std::vector<aiColor4D>& colors) {
    // Checked before the delete, so a list of the wrong length leaves the earlier colours in
    // place.
    if (colors.size() != mesh.mNumVertices)
        throw std::invalid_argument("one colour per vertex");
    delete[] mesh.mColors[0];
    mesh.mColors[0] = new aiColor4D[colors.size()];
    std::copy(colors.begin(), colors.end(), mesh.mColors[0]);
}

std::unique_ptr<aiNode> MakeAiNode(const char* name, const std::vector<unsigned>& meshes) {
    auto node = std::make_unique<aiNode>();
    node->mName.Set(name);
    // The entries are indices into the scene's mMeshes, so they depend on the order of
    // TAiSceneParts::meshes.
    node->mNumMeshes = static_cast<unsigned>(meshes.size());
    if (!meshes.empty()) {
        node->mMeshes = new unsigned[meshes.size()];
        std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    }
    return node;
}

std::unique_ptr<aiMaterial> MakeAiDiffuseMaterial(const aiColor4D& diffuse) {
    auto material = std::make_unique<aiMaterial>();
    // AddProperty copies the value, so diffuse need not outlive the call.
    if (material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE) != aiReturn_SUCCESS)
        throw std::runtime_error("diffuse colour not added");
    return material;
}

std::unique_ptr<aiScene> MakeAiScene(TAiSceneParts parts) {
    auto scene = std::make_unique<aiScene>();
    scene->mMeshes = HandOver(parts.meshes, scene->mNumMeshes);
    scene->mMaterials = HandOver(parts.materials, scene->mNumMaterials);
    scene->mLights = HandOver(parts.lights, scene->mNumLights);
    scene->mCameras = HandOver(parts.cameras, scene->mNumCameras);
    scene->mRootNode = parts.root.release();
    return scene;
}
