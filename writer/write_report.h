// What a write tells the report object: the header and the option echo before the scene is built, the
// scene statistics after it.
#pragma once

#include "host/jx_writer_data.h"

struct aiNode;
class JxModelFile;
class TAssimpVisitorOccurrence;

// The report's header, then one trace line per writer option between BeforeOptions and AfterOptions. Also
// records in the writer data whether texture files go to the texture folder.
void EchoOptions(JxModelFile& model, JxAIModelFileWriterData& writer_data, bool texture_folder_output);

// AfterTraversal and BeforeStatistics, then the scene's statistics as trace lines.
void EchoStatistics(JxConversionReport& report, const TAssimpVisitorOccurrence& occurrences);

// 0 for no node, otherwise the node and all below it.
[[nodiscard]] unsigned CountNodes(const aiNode* node);
