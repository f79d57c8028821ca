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
#include <map>
#include <string>

struct aiNode;
struct aiScene;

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

// One per write, last in the second traversal's container, which deletes it. It reads what the
// "Transformation" visitor holds for the entity being visited.
class TAssimpVisitorOccurrence : public PYRKVisitor {
public:
    // The texture folder is resolved here from the writer data's folder and output path.
    TAssimpVisitorOccurrence(aiScene* scene, JxConversionReport* report, JxAIModelFileWriterData* writer_data,
                             bool texture_folder_output, int format_code, PYRKVisitorContainer* container);
    ~TAssimpVisitorOccurrence() override;

    // Each takes its entity by value and releases it before returning 0; a null entity throws
    // JxStrongAssertFailed.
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

private:
    // The kernel's transformation visitor of the traversal, or null.
    [[nodiscard]] const PYRKVisitorTransfo* FindTransformation() const;
    // The "Transformation" visitor's placement of the entity being visited, or the identity without it.
    void GetPlacement(aiMatrix4x4& placement) const;
    // A new node named with the current name, below the current node, made current.
    void AddOccurrenceNode();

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
};
