// The writer's scene-building visitor: turns the host model, as the kernel walks it, into an Assimp scene.
#pragma once

#include "base/text_string.h"
#include "host/jx_arrays.h"
#include "host/jx_matrix.h"
#include "host/jx_visitors.h"
#include "host/jx_writer_data.h"

#include <assimp/matrix4x4.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class JxMaterial;
class JxTextureApplication;
class JxTextureDefinition;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;
struct TAssimpFaceStyle;
struct TAssimpMeshBucket;
class TCreatedFiles;

// Units of gProgressTextBuffer, its terminating zero included.
inline constexpr std::size_t kProgressTextUnits = 772;

// The name of the node made last for a product occurrence, as progress_text received it; it keeps the text
// after the call, for hosts that read it later.
extern char16_t gProgressTextBuffer[kProgressTextUnits];

// The UTF-8 form of a kernel name (a lone surrogate becomes U+FFFD). For FBX each '"' becomes two
// apostrophes: Assimp's text FBX writer throws on a quote in a name, failing the whole write.
[[nodiscard]] TString MakeNodeName(const char16_t* name, int format_code);

// Kernel matrices run column after column, Assimp's row after row: element (r, c) is the double at 4c + r.
void ConvertMatrix(const JxMatrix& matrix, aiMatrix4x4& result);

// Whether a material-table entry is a texture application, by its own answer and by its class.
[[nodiscard]] bool IsTextureApplication(const JxMaterial& material);

// How a walk along a chain of texture applications ended.
enum class TTextureChainEnd {
    kLast,           // at an application whose next index is -1
    kRevisited,      // at a next index visited before: host data may chain back on itself
    kOutsideTable,   // at an index outside the material table
    kNotApplication, // at an entry that is not a texture application
    kStopped,        // visit returned false
};

// Receives a texture application of a chain with its material-table entry; returns whether the walk goes on.
using TTextureChainVisit =
    std::function<bool(const JxCountedPtr<JxMaterial>& entry, const JxTextureApplication& application)>;

// Hands visit each texture application of the chain that starts at material-table index first, in chain
// order and each once.
TTextureChainEnd WalkTextureChain(std::int32_t first, const TTextureChainVisit& visit);

// One per write, last in the second traversal's container, which deletes it. It reads what the
// "Transformation" visitor holds for the entity being visited.
class TAssimpVisitorOccurrence : public PYRKVisitor {
public:
    // The texture folder is resolved here from the writer data's folder and output path.
    TAssimpVisitorOccurrence(aiScene* scene, JxConversionReport* report, JxAIModelFileWriterData* writer_data,
                             bool texture_folder_output, int format_code, PYRKVisitorContainer* container);
    ~TAssimpVisitorOccurrence() override;

    // Each takes its entity by value and releases it before returning 0; a null entity throws
    // JxStrongAssertFailed. An item's meshes (tessellated from the writer's parameters where needed) go
    // below a node of its own when it carries a placement.
    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;
    int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;

    // The name item nodes get: the occurrence being visited, or after leaving one its parent's.
    [[nodiscard]] const TString& CurrentName() const { return current_name_; }
    // The node that receives child nodes and mesh indices; null before the model is entered.
    [[nodiscard]] aiNode* CurrentNode() const { return current_node_; }
    // One trace line per non-zero count of the finished scene: meshes, nodes, materials, textures, lights,
    // cameras (defined with the report code).
    void PrintStatistics() const;

    // Item categories handed to the report object.
    static constexpr int kCategorySolidBrep = 0;
    static constexpr int kCategoryBrep = 1;
    static constexpr int kCategorySolid = 3;
    static constexpr int kCategorySurface = 4;
    static constexpr int kCategoryWire = 5;

    // Builds the meshes of one item's tessellation (lines for the wire category, else triangles), reports
    // the item and appends the new mesh indices to the current node. False when the item is not drawn
    // (no tessellation, or cascaded as removed or hidden): nothing is reported then.
    bool AddItemMeshes(const JxCountedPtr<JxRepresentationItem>& item, const JxBaseTessData* tessellation,
                       int input_category, int output_category, bool texture_files);

    // One mesh per bucket of faces with the same style, alpha and vertex layout; the new mesh indices in
    // ascending order, none for what is not a triangle tessellation or has nothing to draw. Buckets whose
    // triangles are all degenerate give no mesh.
    [[nodiscard]] std::vector<unsigned> BuildTriangleMeshes(const JxBaseTessData* tessellation,
                                                            bool texture_files);
    // One line mesh of every point of a wire tessellation, one face per segment; none for fewer than two
    // points or no segment. A segment with an end that is not a finite point is left out. The item is not
    // read.
    [[nodiscard]] std::vector<unsigned> BuildLineMesh(const JxCountedPtr<JxRepresentationItem>& item,
                                                      const JxBaseTessData* tessellation);
    // The one warning of a write about triangles and segments left out for points that are not finite.
    void WarnNotFinitePointsLeftOut();
    // Appends the mesh to the scene, which owns it from then on; its index.
    unsigned AddMesh(std::unique_ptr<aiMesh> mesh);

    // The mesh's material: made the first time its style key is asked for, reused afterwards.
    void AssignMaterial(aiMesh& mesh, std::int32_t style_index, int is_material, float alpha);
    // Style index -1 names the default material whatever the kind. Always true, with the index. An index
    // outside the material table, or a bad texture-definition index of its chain, throws
    // JxStrongAssertFailed.
    bool FindOrCreateMaterial(std::int32_t style_index, int is_material, float alpha,
                              unsigned& material_index);

    // Exports the pictures of the texture application at material_index and of the ones chained to it:
    // appends one UV transformation per application visited and one texture index per application whose
    // picture is in the scene. True when the whole chain was exported; the walk stops at an entry that is
    // not a texture application and at one visited before.
    bool ExportTextureChain(std::int32_t material_index, JxTArray<unsigned>& texture_indices,
                            JxObjectArray<JxMatrix>& uv_transforms, bool texture_files);
    // Results of AddTexture.
    static constexpr int kTextureAdded = 0;
    static constexpr int kTextureCodeRefused = -1;
    static constexpr int kTextureNotWritten = -2;
    // Adds a PNG (code 2) or JPEG (code 3) picture's bytes as a texture, embedded as "*N" or written to a
    // file: kTextureAdded with its index, kTextureCodeRefused for another code, kTextureNotWritten when its
    // file could not be written (an error is sent, no partial file is left and TextureFileFailed is set).
    // Nothing is added to the scene on failure. In the texture folder the file is named by the picture index
    // and the code's extension (7.png); when another file holds that name, by the next number whose name is
    // free or holds a regular file of the same bytes, which is then used as it is.
    [[nodiscard]] int AddTexture(int picture_index, const std::uint8_t* bytes, std::uint32_t size,
                                 int picture_code, unsigned& texture_index, bool texture_files);
    // A texture file could not be written: the pictures the model file would carry or name are incomplete,
    // so the write must fail.
    [[nodiscard]] bool TextureFileFailed() const { return texture_file_failed_; }
    // Where the texture files and folders this visitor makes are recorded, for the write to take them back
    // if it fails; null records nothing. Borrowed: it must outlive the visitor's texture work.
    void SetCreatedFiles(TCreatedFiles* created_files) { created_files_ = created_files; }

private:
    // The kernel's transformation visitor of the traversal, or null.
    [[nodiscard]] const PYRKVisitorTransfo* FindTransformation() const;
    // The "Transformation" visitor's placement of the entity being visited, or the identity without it.
    void GetPlacement(aiMatrix4x4& placement) const;
    // A new node named with the current name, below the current node (the root when there is none), made
    // current: the node of a product occurrence, or of an item with a placement of its own.
    void AddNamedChildNode();
    // The current node, made an unnamed root when there is none yet.
    aiNode& EnsureCurrentNode();
    // The cascaded-attribute visitor of the traversal, or null.
    [[nodiscard]] PYRKVisitorColorMaterials* FindCascadedAttributes() const;

    // The triangle builder's steps: a bucket's mesh made and added, and its vertices and faces filled.
    unsigned CreateBucketMesh(const TAssimpMeshBucket& bucket, const TAssimpFaceStyle& representative);
    void FillBucketMesh(aiMesh& mesh, const TAssimpMeshBucket& bucket, const Jx3DTessData& tessellation,
                        const std::vector<TAssimpFaceStyle>& styles, std::uint32_t uv_first,
                        std::uint32_t uv_count);

    // The definition's picture as a texture, once per write; its texture index appended.
    bool ExportPicture(const JxTextureDefinition& definition, JxTArray<unsigned>& texture_indices,
                       bool texture_files);
    // The file written for a texture of the folder or temporary mode: its name for the model file, or
    // false when it could not be written (after the first such failure nothing more is written).
    [[nodiscard]] bool WriteTextureFile(int picture_index, const char* hint, const std::uint8_t* bytes,
                                        std::uint32_t size, std::string& file_name);
    // The error for a texture file that could not be written, with errno's reason; sets the failure flag.
    // Always false.
    bool ReportNotWritten(const TString& path);
    // The same for a texture file whose reference would not fit an aiString, so that the model file would
    // name another file. Always false.
    bool ReportReferenceTooLong(const TString& path);
    // The warning for a PNG or JPEG picture that is left out, named by its index and name; reason says why
    // ("cannot be decoded", for example).
    void ReportLeftOut(int picture_index, const char16_t* reason) const;
    // Records the texture folders CreateDirectoryPath made.
    void RecordCreatedFolders(const std::vector<TString>& folders);
    // Room for one more texture in the scene.
    void ReserveTexture();
    // The texture slots of the chain starting at the application at material-table index first into
    // material; false when a picture had no texture yet and its slots were left out. last receives the
    // chain's last application.
    bool AddTextureSlots(aiMaterial& material, std::int32_t first, JxCountedPtr<JxMaterial>& last) const;

    JxConversionReport* report_;
    JxAIModelFileWriterData* writer_data_;
    aiScene* scene_;
    TString current_name_;
    std::uint32_t progress_position_ = 0;    // running sum of the items' progress weights
    bool texture_folder_output_;             // texture files go to the texture folder
    bool texture_directory_created_ = false; // set by the first texture file written
    TString texture_folder_;                 // prefix of the texture names in the model file
    TString absolute_texture_folder_;        // where the texture files are written
    bool has_folder_path_;                   // a '/' goes between that folder and a file name
    JxObjectArray<JxMatrix> uv_transforms_;  // one per texture application visited
    bool merge_pending_ = false;             // the first plain top-level occurrence is not yet merged
    int format_code_;
    std::map<std::int64_t, unsigned> materials_; // style key to material index
    std::map<int, unsigned> texture_indices_;    // picture index to texture index
    std::map<int, std::string> texture_names_;   // picture index to the texture's file name (UTF-8)
    aiNode* current_node_ = nullptr;
    unsigned texture_room_ = 0;              // elements of the scene's texture array
    std::set<int> failed_pictures_;          // pictures undecodable or not written: not tried again
    bool texture_file_failed_ = false;       // a texture file could not be written: the write fails
    TCreatedFiles* created_files_ = nullptr; // the write's record of what it made, or null
    // Textured materials made before their pictures had textures (a wire asked first): scene material
    // index to material-table index, completed when a later bucket has exported the pictures.
    std::map<unsigned, std::int32_t> incomplete_materials_;
    // Set once this write has reported the triangles and segments it leaves out for corners that are not
    // finite points.
    bool non_finite_warned_ = false;
};
