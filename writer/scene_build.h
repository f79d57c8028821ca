// Turning a host model into the Assimp scene a write hands to the exporter: callbacks installed, progress
// sized by a first traversal, the writer options echoed, the scene built by a second traversal.
#pragma once

#include "host/jx_visitors.h"
#include "host/jx_writer_data.h"

#include <cstdint>

struct aiScene;
class JxModelFile;
class TCreatedFiles;
class TAssimpVisitorOccurrence;

// The first traversal's visitor: sums the progress weights of the items it is let through to.
class TAssimpComputeProgressSize : public PYRKVisitor {
public:
    explicit TAssimpComputeProgressSize(PYRKVisitorContainer* container);
    ~TAssimpComputeProgressSize() override;

    // Adds the item's weight and releases it; a null item throws JxStrongAssertFailed.
    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;

    // Modulo 2^32, as the host's progress total is.
    [[nodiscard]] std::uint32_t Total() const { return total_; }

private:
    std::uint32_t total_ = 0;
};

// The first traversal's visitors, in order: with the active filter a cascaded-attribute visitor and the
// filter on it, then the progress-size visitor, which is returned (the container owns them all).
TAssimpComputeProgressSize& AddProgressVisitors(PYRKVisitorContainer& container, bool active_filter);

// The second traversal's visitors, in order: transformation (scaled unless the unit factor is exactly 1.0),
// cascaded attributes, with the active filter the filter on them, and last the scene-building visitor, which
// reads what the ones before it hold and is returned.
TAssimpVisitorOccurrence& AddSceneVisitors(PYRKVisitorContainer& container, aiScene* scene,
                                           JxAIModelFileWriterData& writer_data, bool texture_folder_output,
                                           int format_code, double unit_factor);

// Fills scene from model: the writer data's callbacks go into gIoAndProgress and to the kernel, progress
// runs in mode 2 with the items' weights as total, a report object (when the writer data has one) gets the
// header, option lines and statistics. The second traversal's result; StatusWriteFailed when a texture
// file could not be written (its error was sent); StatusNotSupported for writer data outside the
// JxAIModelFileWriterData family. Exceptions pass on, after the progress phase is ended. The texture files
// and folders made are recorded in created_files when it is given.
[[nodiscard]] int BuildScene(JxModelFile& model, JxWriterData& writer_data, aiScene* scene,
                             bool texture_folder_output, int format_code,
                             TCreatedFiles* created_files = nullptr);
