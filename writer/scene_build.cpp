// The scene build of a write: its two traversals, progress, the option echo and the scene statistics.
#include "writer/scene_build.h"

#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "host/jx_global_data.h"
#include "host/jx_memory.h"
#include "host/jx_model_file.h"
#include "writer/visitor_occurrence.h"
#include "writer/writer_status.h"

#include <assimp/scene.h>

#include <memory>

TAssimpComputeProgressSize::TAssimpComputeProgressSize(PYRKVisitorContainer* container)
    : PYRKVisitor("AIExportProgessSize", container) {}

TAssimpComputeProgressSize::~TAssimpComputeProgressSize() = default;

int TAssimpComputeProgressSize::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item,
                                                        PYRKVisitContext*, unsigned) {
    total_ += static_cast<std::uint32_t>(item->GetProgressWeight());
    item.Release();
    return 0;
}

unsigned CountNodes(const aiNode* node) {
    if (node == nullptr)
        return 0;
    unsigned count = 1;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        count += CountNodes(node->mChildren[i]);
    return count;
}

void TAssimpVisitorOccurrence::PrintStatistics() const {
    struct TLine {
        const char16_t* format;
        unsigned count;
    };
    const TLine lines[] = {
        {u"Number of meshes     : %d\n", scene_->mNumMeshes},
        {u"Number of nodes      : %d\n", CountNodes(scene_->mRootNode)},
        {u"Number of Materials  : %d\n", scene_->mNumMaterials},
        {u"Number of textures   : %d\n", scene_->mNumTextures},
        {u"Number of lights     : %d\n", scene_->mNumLights},
        {u"Number of cameras    : %d\n", scene_->mNumCameras},
    };
    for (const TLine& line : lines) {
        if (line.count != 0)
            gIoAndProgress.trace(line.format, static_cast<int>(line.count));
    }
}

TAssimpComputeProgressSize& AddProgressVisitors(PYRKVisitorContainer& container, bool active_filter) {
    if (active_filter) {
        auto colors = std::make_unique<PYRKVisitorColorMaterials>(&container);
        auto filter = std::make_unique<PYRKVisitorActiveFilter>(colors.get(), &container);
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

void EchoOptions(JxModelFile& model, JxAIModelFileWriterData& writer_data, bool texture_folder_output) {
    JxConversionReport& report = *writer_data.report;
    const JxSharedWString kind = JxSharedWString::FromWide(u"AI");
    const JxSharedWString input_file = JxSharedWString::FromWide(model.GetFileName());
    const JxSharedWString output_path = JxSharedWString::FromWide(writer_data.outputPath.Text());
    report.Header(kind, input_file, output_path);
    report.BeforeOptions();

    const auto yes_no = [](bool yes) { return yes ? u"Yes" : u"No"; };
    gIoAndProgress.trace(u"Keep Current Tessellation    : %s \n",
                         yes_no(writer_data.keepCurrentTessellation != 0));
    gIoAndProgress.trace(u"Use ASCII output             : %s \n", yes_no(writer_data.UseAsciiOutput()));
    if (texture_folder_output) {
        // A copy: the host's string keeps no wide form made by the module.
        const TString folder(writer_data.GetTextureFolder());
        gIoAndProgress.trace(u"Texture folder output        : %s \n", WideOrEmpty(folder));
    }
    writer_data.SetTextureFolderOutput(texture_folder_output);

    const JxTessParametersBase& parameters = writer_data.tessellationParameters;
    gIoAndProgress.trace(u"Chord Height Ratio           : %lf \n", parameters.chordHeightRatio);
    gIoAndProgress.trace(u"Tolerance Angle (Deg)        : %lf \n", parameters.toleranceAngle);
    gIoAndProgress.trace(u"Minimal Triangle Angle (Deg) : %lf \n", parameters.minimalTriangleAngle);
    gIoAndProgress.trace(u"Chord Height                 : %lf \n", parameters.chordHeight);
    gIoAndProgress.trace(u"MaximalTriangle Edge Length  : %lf \n", parameters.maximalEdgeLength);
    gIoAndProgress.trace(u"Use Height Instead Of Ratio  : %s \n", yes_no((parameters.flags & 0x200) != 0));
    gIoAndProgress.trace(u"Accurate Tessellation        : %s \n", yes_no((parameters.flags & 0x80) != 0));
    if ((parameters.flags & 0x40) != 0)
        gIoAndProgress.trace(u"Controlled Presision         : %s \n", u"Yes");
    report.AfterOptions();
}

// Both traversals and the echo between them; the progress phase is the caller's.
int TraverseModel(JxModelFile& model, JxAIModelFileWriterData& writer_data, aiScene* scene,
                  bool texture_folder_output, int format_code, TCreatedFiles* created_files) {
    {
        PYRKVisitorContainer container(0);
        container.SetFirstOption(true);
        const TAssimpComputeProgressSize& size =
            AddProgressVisitors(container, writer_data.activeFilter != 0);
        (void)model.Traverse(container);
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
    const int result = model.Traverse(container);
    if (writer_data.report != nullptr) {
        writer_data.report->AfterTraversal();
        writer_data.report->BeforeStatistics();
        occurrences.PrintStatistics();
    }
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
    auto* data = dynamic_cast<JxAIModelFileWriterData*>(&writer_data);
    if (data == nullptr)
        return StatusNotSupported;
    // Null slots of the host's record get the defaults, so that no report can call through null.
    CopyIoAndProgress(data->io);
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
    EndProgress();
    return result;
}
