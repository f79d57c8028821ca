// Small model files in each read format, written by the tests: hand-written OBJ and MTL, and Collada, 3DS
// and text FBX files written by Assimp's exporters from one hand-built scene.
#include "tests/e2e/read_fixtures.h"

#include "tests/support/ai_scene_builder.h"

#include <assimp/Exporter.hpp>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Two by two pixels, RGBA.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8,
    0xCF, 0xC0, 0xF0, 0x1F, 0x0C, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xC8, 0x09, 0xF7, 0x03,
    0xD9, 0x64, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The faces use 1-based position/texture pairs and share the diagonal from vertex 1 to vertex 3.
// WriteLatin1NamedObj searches this text for "cube.mtl" and swaps it, so that name must stay in
// it.
constexpr char kObj[] = "# two triangles, textured\n"
                        "mtllib cube.mtl\n"
                        "o panel\n"
                        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                        "usemtl wood\n"
                        "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
constexpr char kMtl[] = "newmtl wood\nKd 0.8 0.6 0.4\nmap_Kd wood.png\n";

// The library name must match the scene.mtl that WriteReadFixtures writes beside this file. The
// reader test looks for the red of that library's material to see that it was found.
constexpr char kCrlfObj[] = "mtllib:scene.mtl\r\n"
                            "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n"
                            "usemtl red\r\n"
                            "f 1 2 3\r\n";
constexpr char kCrlfMtl[] = "newmtl red\r\nKd 1 0 0\r\n";

// A header alone, giving the version 6100: there is no mesh, material or node in it.
constexpr char kOldFbx[] = "; FBX 6.1.0 project file\n"
                           "FBXHeaderExtension:  {\n"
                           "\tFBXHeaderVersion: 1003\n"
                           "\tFBXVersion: 6100\n"
                           "}\n";

// A root with one child holding a quad of two triangles, with normals and a coloured material.
std::unique_ptr<aiScene> MakeExportScene() {
    TAiSceneParts parts;
    // Four shared corners, with both triangles wound counter-clockwise seen from +z, which agrees
    // with the normals set next.
    auto mesh = MakeAiMesh(aiPrimitiveType_TRIANGLE, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}},
                           {{0, 1, 2}, {0, 2, 3}});
    SetAiNormals(*mesh, std::vector<aiVector3D>(4, aiVector3D(0, 0, 1)));
    mesh->mName.Set("quad");
    parts.meshes.push_back(std::move(mesh));
    // The reader test looks for exactly 0, 0.5, 1 after each exported file is read, so this colour
    // and the test change together.
    auto material = MakeAiDiffuseMaterial(aiColor4D(0.0f, 0.5f, 1.0f, 1.0f));
    aiString name("paint");
    material->AddProperty(&name, AI_MATKEY_NAME);
    parts.materials.push_back(std::move(material));
    parts.root = MakeAiNode("fixture", {});
    auto child = MakeAiNode("panel", {0});
    // In Assimp's matrix a4 is the x translation: the panel sits 3 units along x from the root.
    child->mTransformation.a4 = 3.0f;
    // The root takes ownership of the child: aiNode's destructor deletes its children, so the
    // unique_ptr has to let go of it first.
    aiNode* children[] = {child.release()};
    parts.root->addChildren(1, children);
    return MakeAiScene(std::move(parts));
}

// The format is the id under which Assimp registers an exporter, not a file extension: text FBX is
// "fbxa".
void Export(const aiScene& scene, const char* format, const std::string& path) {
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, format, path) != AI_SUCCESS)
        throw std::runtime_error(std::string("export ") + format + ": " + exporter.GetErrorString());
}

} // namespace

void WriteFixtureFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the check because buffered bytes may reach the disk only now; a full
    // disk would otherwise go unnoticed.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

const std::vector<std::uint8_t>& FixturePng() {
    return kPng;
}

// The folder must not exist yet, as mkdir fails on an existing one: one call per dir. The names
// are raw bytes, and a lone 0xE9 is not valid UTF-8.
std::string WriteLatin1NamedObj(const std::string& dir) {
    const std::string folder = dir + "/d\xE9";
    if (mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + folder);
    std::string obj = kObj;
    // Both names are 8 bytes long, and only the mtllib line changes. Were "cube.mtl" gone from
    // kObj, find would give npos and replace would throw std::out_of_range.
    obj.replace(obj.find("cube.mtl"), 8, "caf\xE9.mtl");
    WriteFixtureFile(folder + "/caf\xE9.obj", obj);
    WriteFixtureFile(folder + "/caf\xE9.mtl", "newmtl wood\r\nKd 0.8 0.6 0.4\r\nmap_Kd \xE9t\xE9.png  \r\n");
    WriteFixtureFile(folder + "/\xE9t\xE9.png", std::string(kPng.begin(), kPng.end()));
    return folder + "/caf\xE9.obj";
}

// The companion files take the names that the models' text gives them: cube.obj names cube.mtl,
// which maps wood.png, and crlf.obj names scene.mtl. Renaming one side breaks the link.
TReadFixtures WriteReadFixtures(const std::string& dir) {
    TReadFixtures fixtures;
    fixtures.obj = dir + "/cube.obj";
    WriteFixtureFile(fixtures.obj, kObj);
    WriteFixtureFile(dir + "/cube.mtl", kMtl);
    fixtures.png = dir + "/wood.png";
    WriteFixtureFile(fixtures.png, std::string(kPng.begin(), kPng.end()));
    fixtures.crlf_obj = dir + "/crlf.obj";
    WriteFixtureFile(fixtures.crlf_obj, kCrlfObj);
    WriteFixtureFile(dir + "/scene.mtl", kCrlfMtl);
    fixtures.old_fbx = dir + "/old.fbx";
    WriteFixtureFile(fixtures.old_fbx, kOldFbx);

    // One scene serves all three exports, so the files can be held to the same triangles and
    // colour.
    std::unique_ptr<aiScene> scene = MakeExportScene();
    fixtures.dae = dir + "/panel.dae";
    Export(*scene, "collada", fixtures.dae);
    fixtures.three_ds = dir + "/panel.3ds";
    Export(*scene, "3ds", fixtures.three_ds);
    fixtures.fbx = dir + "/panel.fbx";
    Export(*scene, "fbxa", fixtures.fbx);
    return fixtures;
}
