// Hand-built Assimp scenes for the reader tests: arrays from new[], freed by Assimp's own destructors.
#pragma once

#include <assimp/camera.h>
#include <assimp/light.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <memory>
#include <vector>

// A mesh of the given primitive kinds with these vertices and faces (each face its vertex indices).
std::unique_ptr<aiMesh> MakeAiMesh(unsigned primitive_types, const std::vector<aiVector3D>& vertices,
                                   const std::vector<std::vector<unsigned>>& faces);
// Per-vertex data; each list is as long as the mesh's vertices.
void SetAiNormals(aiMesh& mesh, const std::vector<aiVector3D>& normals);
void SetAiUvs(aiMesh& mesh, const std::vector<aiVector3D>& uvs);      // channel 0
void SetAiColors(aiMesh& mesh, const std::vector<aiColor4D>& colors); // set 0

// A node listing these meshes, without children.
std::unique_ptr<aiNode> MakeAiNode(const char* name, const std::vector<unsigned>& meshes);
// A material with its diffuse colour.
std::unique_ptr<aiMaterial> MakeAiDiffuseMaterial(const aiColor4D& diffuse);

// What a scene is made of; MakeAiScene hands each list over to the scene, which then owns it.
struct TAiSceneParts {
    std::vector<std::unique_ptr<aiMesh>> meshes;
    std::vector<std::unique_ptr<aiMaterial>> materials;
    std::vector<std::unique_ptr<aiLight>> lights;
    std::vector<std::unique_ptr<aiCamera>> cameras;
    std::unique_ptr<aiNode> root;
};
std::unique_ptr<aiScene> MakeAiScene(TAiSceneParts parts);
