// The scene build of a write: its two traversals and progress.
#include "writer/scene_build.h"

#include "base/io_and_progress.h"
#include "host/jx_global_data.h"
#include "host/jx_memory.h"
#include "host/jx_model_file.h"
#include "writer/visitor_occurrence.h"
#include "writer/write_report.h"
#include "writer/writer_status.h"

#include <memory>

// Fills an Assimp scene from a host model in two traversals. BuildScene installs the callbacks,
// opens the progress phase and runs TraverseModel, which first sums the item weights into the
// progress total and then walks the model again with the visitors that build the scene. Progress
// goes through gIoAndProgress, so that is filled before either traversal starts. The container
// takes over each visitor added to it, and the references returned by the two Add functions hold
// only while it lives.
TAssimpComputeProgressSize::TAssimpComputeProgressSize(PYRKVisitorContainer* container)
    : PYRKVisitor("AIExportProgessSize", container) {}

TAssimpComputeProgressSize::~TAssimpComputeProgressSize() = default;

int TAssimpComputeProgressSize::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item,
                                                        PYRKVisitContext*, unsigned) {
    // Same weight and same 32-bit cast as where TAssimpVisitorOccurrence advances its position; a
    // change in one place only would let position and total drift apart.
    total_ += static_cast<std::uint32_t>(item->GetProgressWeight());
    item.Release();
    return 0;
}

TAssimpComputeProgressSize& AddProgressVisitors(PYRKVisitorContainer& container, bool active_filter) {
    if (active_filter) {
        auto colors = std::make_unique<PYRKVisitorColorMaterials>(&container);
        auto filter = std::make_unique<PYRKVisitorActiveFilter>(colors.get(), &container);
        // Handed over only after the filter is built, because colors.get() is null once release()
        // has run.
        container.AddVisitor(colors.release());
        container.AddVisitor(filter.release());
    }
    auto size = std::make_unique<TAssimpComputeProgressSize>(&container);
    TAssimpComputeProgressSize& result = *size;
    container.AddVisitor(size.release());
    return result;
}

TAssimpVisitorOccurrence& AddSceneVisitors(PYRKVisitorContainer& container, aiScene* scene,
                                           JxAIModelFileWriterData& writer_data, bool texture_folder_output,
                                           int format_code, double unit_factor) {
    auto occurrences = std::make_unique<TAssimpVisitorOccurrence>(
        scene, writer_data.report, &writer_data, texture_folder_output, format_code, &container);
    auto colors = std::make_unique<PYRKVisitorColorMaterials>(&container);
    // A NaN factor counts as scaled too.
    const bool scaled = !(unit_factor == 1.0);
    auto transformation = std::make_unique<PYRKVisitorTransfo>(scaled, unit_factor, &container);

    // Kept because release() empties colors before the filter below is built on it.
    PYRKVisitorColorMaterials* cascaded = colors.get();
    TAssimpVisitorOccurrence& result = *occurrences;
    container.AddVisitor(transformation.release());
    container.AddVisitor(colors.release());
    if (writer_data.activeFilter != 0) {
        auto filter = std::make_unique<PYRKVisitorActiveFilter>(cascaded, &container);
        container.AddVisitor(filter.release());
    }
    container.AddVisitor(occurrences.release());
    return result;
}

namespace {

// Both traversals and the echo between them; the progress phase is the caller's.
int TraverseModel(JxModelFile& model, JxAIModelFileWriterData& writer_data, aiScene* scene,
                  bool texture_folder_output, int format_code, TCreatedFiles* created_files) {
    {
        // The block ends the first container and its visitors before the second is made; size
        // refers to one of them, so the total is read inside.
        PYRKVisitorContainer container(0);
        container.SetFirstOption(true);
        const TAssimpComputeProgressSize& size =
            AddProgressVisitors(container, writer_data.activeFilter != 0);
        (void)model.Traverse(container);
        // The sum becomes the total whatever the first traversal returned; only the second one's
        // result reaches the caller.
        gIoAndProgress.progress_total(size.Total());
    }

    if (writer_data.report != nullptr)
        EchoOptions(model, writer_data, texture_folder_output);

    PYRKVisitorContainer container(0);
    container.SetFirstOption(true);
    container.SetSecondOption(true);
    TAssimpVisitorOccurrence& occurrences = AddSceneVisitors(
        container, scene, writer_data, texture_folder_output, format_code, model.GetUnitFactor());
    occurrences.SetCreatedFiles(created_files);
    // Held, not returned at once: the statistics are echoed even after a failure, and a failed
    // texture file overrides this value.
    const int result = model.Traverse(container);
    if (writer_data.report != nullptr)
        EchoStatistics(*writer_data.report, occurrences);
    // Its error was sent; a model file without its pictures must not be written.
    if (occurrences.TextureFileFailed())
        return StatusWriteFailed;
    return result;
}

void EndProgress() {
    gIoAndProgress.progress_text(u"");
    gIoAndProgress.progress_end();
}

} // namespace

int BuildScene(JxModelFile& model, JxWriterData& writer_data, aiScene* scene, bool texture_folder_output,
               int format_code, TCreatedFiles* created_files) {
    // Checked before callbacks or progress are touched, so refused writer data needs no
    // EndProgress.
    auto* data = dynamic_cast<JxAIModelFileWriterData*>(&writer_data);
    if (data == nullptr)
        return StatusNotSupported;
    // Null slots of the host's record get the defaults, so that no report can call through null.
    CopyIoAndProgress(data->io);
    // The kernel gets the merged record, not data->io, which may still hold null slots.
    gJxGlobalData->SetIoAndProgress(gIoAndProgress);

    gIoAndProgress.progress_begin(2);
    int result = 0;
    try {
        result = TraverseModel(model, *data, scene, texture_folder_output, format_code, created_files);
    } catch (...) {
        // A host's progress display must not stay open after a failed write.
        EndProgress();
        throw;
    }
    // Error results come through here too, so the phase is closed whether the traversal returns or
    // throws.
    EndProgress();
    return result;
}
