// Representation items: which are written, the tessellation of B-rep items from the writer's parameters,
// item nodes for items with a placement of their own, and the item's meshes on the current node.
#include "writer/visitor_occurrence.h"

#include "base/io_and_progress.h"
#include "host/jx_items.h"
#include "host/jx_tessellation.h"

#include <assimp/scene.h>

#include <algorithm>

namespace {

// Classes the writer looks for besides those of jx_items.h.
constexpr int kClassNotWritten = 1000055;
constexpr int kClassWire = 1000052;
// The poly-B-rep kind of closed shells.
constexpr std::int32_t kPolyBrepSolidKind = 1000029;

struct TItemCategories {
    int input;
    int output;
};

// The report categories of an item that is written; false for one that is skipped. The first class the item
// answers to decides.
bool CategoriesOf(const JxRepresentationItem& item, TItemCategories& categories) {
    using V = TAssimpVisitorOccurrence;
    if (item.IsA(kClassNotWritten))
        return false;
    if (item.IsA(JxBrepModel::kClassId)) {
        const bool solid = static_cast<const JxBrepModel&>(item).IsSolid();
        categories = solid ? TItemCategories{V::kCategorySolidBrep, V::kCategorySolid}
                           : TItemCategories{V::kCategoryBrep, V::kCategorySurface};
        return true;
    }
    if (item.IsA(JxPolyBrepModel::kClassId)) {
        const int category = static_cast<const JxPolyBrepModel&>(item).GetKind() == kPolyBrepSolidKind
                                 ? V::kCategorySolid
                                 : V::kCategorySurface;
        categories = {category, category};
        return true;
    }
    if (item.IsA(kClassWire) || item.IsA(JxPolyWire::kClassId)) {
        categories = {V::kCategoryWire, V::kCategoryWire};
        return true;
    }
    return false;
}

// A tessellation of the item from the writer's parameters, with the writer's mark in the flags; null when
// the computation fails. It is never attached to the item.
JxCountedPtr<Jx3DTessData> ComputeFromParameters(JxRepresentationItem& item,
                                                 const JxTessParametersBase& writer_parameters) {
    JxTessParameters parameters;
    parameters.option = 1;
    static_cast<JxTessParametersBase&>(parameters) = writer_parameters;
    parameters.flags |= kJxTessWriterMark;
    JxCountedPtr<Jx3DTessData> computed(new Jx3DTessData());
    if (item.ComputeTessellation(parameters, *computed) != 0)
        computed.Release();
    return computed;
}

} // namespace

PYRKVisitorColorMaterials* TAssimpVisitorOccurrence::FindCascadedAttributes() const {
    PYRKVisitorContainer* container = GetContainer();
    if (container == nullptr)
        return nullptr;
    return dynamic_cast<PYRKVisitorColorMaterials*>(container->FindVisitor("CascadedAttribute"));
}

aiNode& TAssimpVisitorOccurrence::EnsureCurrentNode() {
    // Only a model that had no products when it was entered leaves no node; its items go to a root made now.
    if (current_node_ == nullptr) {
        if (scene_->mRootNode == nullptr)
            scene_->mRootNode = new aiNode();
        current_node_ = scene_->mRootNode;
    }
    return *current_node_;
}

int TAssimpVisitorOccurrence::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item,
                                                      PYRKVisitContext* context, unsigned depth) {
    JxRepresentationItem& entity = *item;
    PYRKVisitorContainer* container = GetContainer();
    if (container != nullptr &&
        !container->CanVisit(JxCountedPtr<JxMemoryManageableObject>(item), context, depth)) {
        item.Release();
        return 0;
    }
    progress_position_ += static_cast<std::uint32_t>(entity.GetProgressWeight());
    gIoAndProgress.progress_position(progress_position_);

    TItemCategories categories = {};
    if (!CategoriesOf(entity, categories)) {
        item.Release();
        return 0;
    }

    // B-rep items are tessellated from the writer's parameters unless their own tessellation is to be kept
    // or skipped; a failed computation falls back to their own.
    JxCountedPtr<Jx3DTessData> computed;
    if (entity.IsA(JxBrepModel::kClassId) && !entity.IsTessellationSkipped()) {
        const bool keep = writer_data_->keepCurrentTessellation != 0;
        const bool has_own = entity.GetTessellation() != nullptr;
        if (!has_own || !keep) {
            if (!has_own && !keep) {
                const char16_t* name = entity.GetName();
                gIoAndProgress.warning(
                    nullptr,
                    u"WARNING: No Tesselation present (computing a default one) for RI named "
                    u"\"%s\"\n",
                    name != nullptr ? name : u"");
            }
            computed = ComputeFromParameters(entity, writer_data_->tessellationParameters);
        }
    }

    aiMatrix4x4 placement;
    GetPlacement(placement);
    aiNode* item_node = nullptr;
    // Exactly: IsIdentity's tolerance would drop a placement under about 1 %.
    if (!(placement == aiMatrix4x4())) {
        EnsureCurrentNode();
        AddNamedChildNode();
        item_node = current_node_;
        item_node->mTransformation = placement;
    }

    const JxBaseTessData* tessellation = !computed.IsNull() ? computed.GetRaw() : entity.GetTessellation();
    if (tessellation != nullptr)
        AddItemMeshes(item, tessellation, categories.input, categories.output,
                      writer_data_->ExportTextureFiles());

    if (item_node != nullptr)
        current_node_ = item_node->mParent;
    computed.Release();
    item.Release();
    return 0;
}

bool TAssimpVisitorOccurrence::AddItemMeshes(const JxCountedPtr<JxRepresentationItem>& item,
                                             const JxBaseTessData* tessellation, int input_category,
                                             int output_category, bool texture_files) {
    if (tessellation == nullptr)
        return false;
    if (PYRKVisitorColorMaterials* colors = FindCascadedAttributes()) {
        JxCascadedAttribute cascaded;
        if (colors->GetCascadedAttribute(cascaded) == 0 && (cascaded.IsRemoved() || !cascaded.IsShown()))
            return false;
    }

    if (report_ != nullptr)
        report_->ItemStart(input_category, 1, -1);
    const std::vector<unsigned> meshes = input_category == kCategoryWire
                                             ? BuildLineMesh(item, tessellation)
                                             : BuildTriangleMeshes(tessellation, texture_files);
    if (report_ != nullptr) {
        if (meshes.empty())
            report_->ItemNotConverted(input_category, 1);
        else
            report_->ItemConverted(output_category, input_category, 1, -1);
    }
    if (meshes.empty())
        return true;

    aiNode& node = EnsureCurrentNode();
    const unsigned old_count = node.mNumMeshes;
    auto* indices = new unsigned[old_count + meshes.size()];
    if (old_count != 0)
        std::copy(node.mMeshes, node.mMeshes + old_count, indices);
    std::copy(meshes.begin(), meshes.end(), indices + old_count);
    delete[] node.mMeshes;
    node.mMeshes = indices;
    node.mNumMeshes = old_count + static_cast<unsigned>(meshes.size());
    return true;
}
