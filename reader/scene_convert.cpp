// An imported Assimp scene as the model's product tree: materials first, then one occurrence per node.
#include "reader/scene_convert.h"

#include "base/file_utils.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "reader/ai_name.h"
#include "reader/materials.h"
#include "reader/narrow_path.h"
#include "reader/reader_progress.h"
#include "reader/scene_display.h"
#include "reader/texture_image.h"

#include <cmath>
#include <cstring>

namespace {

// Turns an imported scene into the model's product tree. Materials are converted first because
// their style table is handed down through ConvertNodeTree and WalkNode to the mesh conversion.
// ConvertNodeTree chooses the starting node, moves the progress display from the import phase to
// the conversion phase and walks the nodes, which share parts through one map. The finished root
// gets its scene display and then goes into the model. The import phase must be open on entry,
// since it is ended here.
constexpr char kFbxRootName[] = "RootNode";
constexpr char kSyntheticRootName[] = "Root";
constexpr double kTransformationTolerance = 1e-12;

// The first node, in walk order, whose matrix has an entry that is not finite among those the kernel's
// transformation takes (the bottom row is not used); null when there is none. A 3DS master scale too small
// for a float gives such a root.
const aiNode* FindNonFiniteTransformation(const aiNode* node) {
    if (node == nullptr)
        return nullptr;
    const aiMatrix4x4& m = node->mTransformation;
    for (const float value : {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4}) {
        if (!std::isfinite(value))
            return node;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        if (const aiNode* found = FindNonFiniteTransformation(node->mChildren[i]))
            return found;
    }
    return nullptr;
}

} // namespace

int ConvertScene(const aiScene& scene, JxModelFile& model, const std::string& model_path, bool is_dae,
                 bool is_fbx, bool is3ds) {
    // Such a node places its subtree nowhere, and every output would carry NaN: the file is refused
    // before anything is added to the model or the kernel's tables.
    if (const aiNode* node = FindNonFiniteTransformation(scene.mRootNode)) {
        gIoAndProgress.error(
            nullptr, u"The transformation of node \"%s\" is not a finite matrix; the file is not read.",
            SharedNameOf(node->mName).Text());
        ProgressEnd();
        return kSceneRefused;
    }
    TTextureCache cache;
    std::vector<std::int32_t> style_table;
    const std::string model_directory = DirectoryOf(model_path);
    (void)ConvertMaterials(scene, style_table, cache, model_directory, is_dae, is_fbx, is3ds);
    return ConvertNodeTree(scene, model_path, style_table, model);
}

int ConvertNodeTree(const aiScene& scene, const std::string& model_path,
                    const std::vector<std::int32_t>& style_table, JxModelFile& model) {
    std::uint32_t total = CountFaces(scene, scene.mRootNode);
    const aiString root_name =
        scene.mRootNode != nullptr ? EffectiveRootName(scene.mRootNode->mName, model_path) : aiString();

    // The scene's own tree is left alone: its meshes hang below nodes of our own.
    std::unique_ptr<aiNode> synthetic_root;
    const aiNode* start = scene.mRootNode;
    // Kept apart from the node because the scene is const: a replaced root name cannot be written
    // back into it.
    const aiString* start_name = &root_name;
    // No node reaches a mesh with faces, or there is no root at all, yet the scene has meshes. A
    // substitute tree then lists every mesh, and the total becomes their count: three meshes that
    // no node refers to give 3, not 0.
    if (total == 0 && scene.mNumMeshes > 0) {
        synthetic_root = MakeSyntheticRoot(root_name, scene.mNumMeshes);
        start = synthetic_root.get();
        start_name = &synthetic_root->mName;
        total = scene.mNumMeshes;
    }

    ProgressEnd();
    ProgressBegin(false);
    ProgressSetTotal(total);
    // Must be reset before the walk, whose triangle conversion advances it.
    gProgressPosition = 0;

    int result = 0;
    // Null only when the scene has neither a root node nor meshes; the model then gets no root
    // occurrence, but the phase is still closed below.
    if (start != nullptr) {
        TPartSharingMap parts;
        JxCountedPtr<JxProductOccurrence> root;
        (void)WalkNode(scene, *start, *start_name, model_path, style_table, parts, root);
        // WalkNode has set root by now, so it can be dereferenced. This result is the one
        // returned; the walk's is dropped.
        result = MakeSceneDisplay(scene, *root);
        model.SetRootOccurrence(root, true);
    }
    synthetic_root.reset();
    ProgressEnd();
    return result;
}

// Counts by reference, not by mesh: a 12-face mesh listed by two nodes adds 24. Indices outside
// the scene and null meshes are passed over, as in the conversion.
std::uint32_t CountFaces(const aiScene& scene, const aiNode* node) {
    if (node == nullptr)
        return 0;
    std::uint32_t total = 0;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        unsigned index = node->mMeshes[i];
        if (scene.mMeshes != nullptr && index < scene.mNumMeshes && scene.mMeshes[index] != nullptr)
            total += scene.mMeshes[index]->mNumFaces;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        total += CountFaces(scene, node->mChildren[i]);
    return total;
}

aiString EffectiveRootName(const aiString& root_name, const std::string& model_path) {
    const std::size_t length = sizeof kFbxRootName - 1;
    // The length test comes first, so a name such as "RootNode2" is kept. No format is checked:
    // the rule holds for any scene whose root has this name.
    if (root_name.length != length || std::memcmp(root_name.data, kFbxRootName, length) != 0)
        return root_name;
    const std::string base_name = BaseNameOf(model_path);
    if (base_name.empty())
        return root_name;
    // Set(const std::string&) leaves a longer text out altogether; this form cuts it to fit.
    aiString renamed;
    renamed.Set(base_name.c_str());
    return renamed;
}

// Two levels: an outer node with the fixed name over one child that carries the given name and all
// the meshes. Three meshes give the list 0, 1, 2, hence a single part with the key "0:1:2".
std::unique_ptr<aiNode> MakeSyntheticRoot(const aiString& name, unsigned mesh_count) {
    auto child = std::make_unique<aiNode>();
    child->mName = name;
    // ~aiNode frees the list with delete[].
    child->mMeshes = new unsigned[mesh_count];
    child->mNumMeshes = mesh_count;
    for (unsigned i = 0; i < mesh_count; ++i)
        child->mMeshes[i] = i;

    auto root = std::make_unique<aiNode>(kSyntheticRootName);
    // addChildren copies the pointers into its own array, so this local one may go. Until it
    // returns, the unique_ptr still owns the child and frees it if that allocation throws.
    aiNode* children[] = {child.get()};
    root->addChildren(1, children);
    (void)child.release(); // the root owns it now
    return root;
}

int WalkNode(const aiScene& scene, const aiNode& node, const aiString& name, const std::string& model_path,
             const std::vector<std::int32_t>& style_table, TPartSharingMap& parts,
             JxCountedPtr<JxProductOccurrence>& occurrence) {
    // Relative to the parent: the occurrences nest as the nodes do.
    (void)MakeOccurrence(occurrence, MakeTransformation(node.mTransformation), name, model_path);
    int result = ConvertNodeMeshes(scene, node, name, model_path, style_table, parts, occurrence);
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        const aiNode* child_node = node.mChildren[i];
        if (child_node == nullptr)
            continue;
        JxCountedPtr<JxProductOccurrence> child;
        (void)WalkNode(scene, *child_node, child_node->mName, model_path, style_table, parts, child);
        if (!child.IsNull())
            (void)occurrence->AddChild(child);
    }
    occurrence->FinishChildren();
    return result;
}

int MakeOccurrence(JxCountedPtr<JxProductOccurrence>& occurrence,
                   const JxCountedPtr<JxTransformation>& transformation, const aiString& name,
                   const std::string& model_path) {
    JxCountedPtr<JxProductInformationGeneric> information(new JxProductInformationGeneric());
    // As the model's file name is made: the path's bytes as the module's text.
    information->SetName(JxSharedWString::FromTString(PathFromOsBytes(model_path)));
    JxCountedPtr<JxProductOccurrence> made(new JxProductOccurrence(information, transformation, 0));
    made->SetName(SharedNameOf(name));
    occurrence = made;
    return 0;
}

// Passes the matrix column by column, the three axes and then the translation: a shift of 5 along
// x sits in a4 and goes in as the tenth argument. The bottom row d1 to d4 is not passed on.
JxCountedPtr<JxTransformation> MakeTransformation(const aiMatrix4x4& m) {
    return JxCreateTransformation(m.a1, m.b1, m.c1, m.a2, m.b2, m.c2, m.a3, m.b3, m.c3, m.a4, m.b4, m.c4,
                                  kTransformationTolerance);
}
