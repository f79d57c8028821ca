// What a write tells the report object: the header, the option echo and the scene statistics.
#include "writer/write_report.h"

#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "host/jx_model_file.h"
#include "writer/visitor_occurrence.h"

#include <assimp/scene.h>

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

void EchoStatistics(JxConversionReport& report, const TAssimpVisitorOccurrence& occurrences) {
    report.AfterTraversal();
    report.BeforeStatistics();
    occurrences.PrintStatistics();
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
