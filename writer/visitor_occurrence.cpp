// The writer's scene-building visitor: the node tree of products and occurrences, with names and placements.
#include "writer/visitor_occurrence.h"

#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/utf_codec.h"
#include "host/jx_memory.h"
#include "host/jx_model_file.h"
#include "host/jx_product.h"
#include "host/jx_wide.h"
#include "writer/assimp_names.h"
#include "writer/texture_folder.h"

#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

// Builds the scene's node tree from the enter and leave callbacks of a model walk. Entering the
// model makes and scales the root, entering an occurrence usually descends into a new child node,
// and leaving one climbs back to the parent. current_node_ and current_name_ carry the position
// from one callback to the next, so enter and leave calls must come in pairs. Each callback
// releases its entity last, after everything needed has been read from it.
char16_t gProgressTextBuffer[kProgressTextUnits];

namespace {

// First half of a UTF-16 pair: U+1F600, for example, is stored as D83D DE00.
bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Copies the name's wide form into gProgressTextBuffer, cut to what it holds without splitting a surrogate
// pair, and hands the buffer to the host.
void SendProgressText(const TString& name) {
    const char16_t* wide = name.Wide();
    std::size_t units = JxWideLength(wide);
    if (units > kProgressTextUnits - 1) {
        // One unit stays free for the terminating zero. With 772 units the cut falls at 771; if
        // wide[770] and wide[771] form a pair, it moves to 770. Reading wide[units] is in range
        // because the name is longer than the cut.
        units = kProgressTextUnits - 1;
        if (IsHighSurrogate(wide[units - 1]) && IsLowSurrogate(wide[units]))
            --units;
    }
    if (units != 0)
        std::memcpy(gProgressTextBuffer, wide, units * sizeof(char16_t));
    gProgressTextBuffer[units] = 0;
    gIoAndProgress.progress_text(gProgressTextBuffer);
}

// The current name after leaving an occurrence: its parent's, made as on entering.
TString NameOfParent(const JxProductOccurrence& occurrence, int format_code) {
    const JxProductOccurrence* parent = occurrence.GetParent();
    // A top-level occurrence has no parent, so leaving it gives an empty current name.
    const char16_t* name = parent != nullptr ? parent->GetName() : nullptr;
    return name != nullptr ? MakeNodeName(name, format_code) : TString();
}

} // namespace

TString MakeNodeName(const char16_t* name, int format_code) {
    // A null name is treated as an empty one.
    std::string bytes = Utf16ToUtf8Lossy(name != nullptr ? std::u16string_view(name) : std::u16string_view());
    TString result;
    result.Assign(bytes.c_str());
    if (format_code == FormatFbx)
        result.ReplaceAll("\"", "''");
    return result;
}

void ConvertMatrix(const JxMatrix& matrix, aiMatrix4x4& result) {
    const double* data = matrix.GetData();
    for (unsigned row = 0; row < 4; ++row) {
        // The indices swap here: the x translation at data[12] lands in result[0][3]. Values
        // narrow from double to float.
        for (unsigned column = 0; column < 4; ++column)
            result[row][column] = static_cast<float>(data[4 * column + row]);
    }
}

TAssimpVisitorOccurrence::TAssimpVisitorOccurrence(aiScene* scene, JxConversionReport* report,
                                                   JxAIModelFileWriterData* writer_data,
                                                   bool texture_folder_output, int format_code,
                                                   PYRKVisitorContainer* container)
    : PYRKVisitor("AIExport", container), report_(report), writer_data_(writer_data), scene_(scene),
      texture_folder_output_(texture_folder_output), has_folder_path_(false), format_code_(format_code) {
    // Must come before the folder lookup below, which dereferences writer_data_.
    if (writer_data_ == nullptr || scene_ == nullptr)
        ThrowStrongAssertFailed();
    TTextureFolder resolved =
        ResolveTextureFolder(writer_data_->GetTextureFolder(), TString(writer_data_->outputPath.Text()));
    texture_folder_ = std::move(resolved.folder);
    absolute_texture_folder_ = std::move(resolved.absolute_folder);
    has_folder_path_ = resolved.has_folder_path;
}

TAssimpVisitorOccurrence::~TAssimpVisitorOccurrence() = default;

const PYRKVisitorTransfo* TAssimpVisitorOccurrence::FindTransformation() const {
    PYRKVisitorContainer* container = GetContainer();
    if (container == nullptr)
        return nullptr;
    // The cast also gives null when the visitor of that name has another class, so callers treat
    // both cases as no transformation.
    return dynamic_cast<const PYRKVisitorTransfo*>(container->FindVisitor("Transformation"));
}

void TAssimpVisitorOccurrence::GetPlacement(aiMatrix4x4& placement) const {
    // Reset first, so that without a transformation visitor the caller gets the identity and not
    // its old values.
    placement = aiMatrix4x4();
    if (const PYRKVisitorTransfo* transformation = FindTransformation())
        ConvertMatrix(JxMatrix(transformation->GetTransformation()), placement);
}

int TAssimpVisitorOccurrence::EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned) {
    const JxModelFile& file = *model;
    const bool has_transformation = FindTransformation() != nullptr;

    // A root already in the scene is kept, and a model without products gets none here.
    if (scene_->mRootNode == nullptr && file.GetProducts().Count() != 0) {
        auto root = std::make_unique<aiNode>();
        const char16_t* name = file.GetName();
        // "Model" replaces only a null name; an empty name stays empty.
        SetAssimpName(root->mName, name != nullptr ? BytesOf(MakeNodeName(name, format_code_)) : "Model");
        scene_->mRootNode = root.release();
    }
    if (has_transformation && scene_->mRootNode != nullptr) {
        double unit = 1.0;
        if (file.GetUnit(unit) == kJxStatusNoUnit)
            unit = 1.0;
        // For glTF the scale shrinks a thousandfold: a unit of 25.4 gives 0.0254.
        if (format_code_ == FormatGltf)
            unit /= 1000.0;
        const float u = static_cast<float>(unit);
        // The scale sits on the root alone and reaches the nodes below through it, so occurrence
        // placements stay in the model's own units.
        scene_->mRootNode->mTransformation *= aiMatrix4x4(u, 0, 0, 0, 0, u, 0, 0, 0, 0, u, 0, 0, 0, 0, 1);
    }
    // May still be null; AddNamedChildNode then makes its node the root.
    current_node_ = scene_->mRootNode;
    merge_pending_ = true;
    model.Release();
    return 0;
}

void TAssimpVisitorOccurrence::AddNamedChildNode() {
    auto node = std::make_unique<aiNode>();
    SetAssimpName(node->mName, BytesOf(current_name_));
    // Without a current node (no root yet) the node becomes the root; a root made elsewhere still adopts it,
    // so that no node is left outside the scene.
    aiNode* parent = current_node_ != nullptr ? current_node_ : scene_->mRootNode;
    // addChildren takes an array of pointers and sets the child's mParent, which
    // LeaveProductOccurrence needs to climb back.
    aiNode* added = node.get();
    if (parent != nullptr)
        parent->addChildren(1, &added);
    else
        scene_->mRootNode = added;
    // Ownership passes to the scene only once the node is attached; if attaching throws, the node
    // is still freed.
    node.release();
    current_node_ = added;
}

int TAssimpVisitorOccurrence::EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                                     PYRKVisitContext*, unsigned) {
    const JxProductOccurrence& entered = *occurrence;
    const char16_t* name = entered.GetName();
    // Set before the merge test, so items of a merged occurrence still get its name although no
    // node carries it.
    current_name_ = name != nullptr ? MakeNodeName(name, format_code_) : TString();

    aiMatrix4x4 placement;
    GetPlacement(placement);

    // The first plain top-level occurrence lends its contents to the root node instead of a node of its own.
    // Exactly plain: IsIdentity's tolerance of 0.01 would drop small turns, scales and shifts.
    if (merge_pending_ && current_node_ != nullptr && current_node_ == scene_->mRootNode &&
        entered.GetParent() == nullptr && placement == aiMatrix4x4()) {
        // At most one occurrence is merged per model entered. One that fails the test leaves the
        // flag set, so a later plain top-level occurrence can still merge.
        merge_pending_ = false;
        occurrence.Release();
        return 0;
    }

    AddNamedChildNode();
    // AddNamedChildNode has just made the new node current, so the placement goes to it and not to
    // its parent.
    current_node_->mTransformation = placement;
    SendProgressText(current_name_);
    occurrence.Release();
    return 0;
}

int TAssimpVisitorOccurrence::LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                                     PYRKVisitContext*, unsigned) {
    const JxProductOccurrence& left = *occurrence;
    // Made as on entering: item nodes get this name, and a raw '"' would fail a text FBX write.
    current_name_ = NameOfParent(left, format_code_);
    // After a merged occurrence the current node is the root, which has no parent, so the position
    // stays at the root.
    current_node_ = current_node_ != nullptr && current_node_->mParent != nullptr ? current_node_->mParent
                                                                                  : scene_->mRootNode;
    occurrence.Release();
    return 0;
}

int TAssimpVisitorOccurrence::LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned) {
    if (model.IsNull())
        ThrowStrongAssertFailed();
    model.Release();
    return 0;
}
