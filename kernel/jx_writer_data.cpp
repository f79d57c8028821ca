// The host's writer data and report object as the stand-in gives them; their vtables and type information.
#include "host/jx_writer_data.h"

#include "host/jx_memory.h"

// Gives the report callbacks empty bodies, so calling them here has no effect, and answers the
// writer's option queries from stored fields. Each option method raises its own counter before it
// touches the value, so the counters tell how often an option was asked for or set.
JxConversionReport::~JxConversionReport() {}
void JxConversionReport::AfterTraversal() {}
void JxConversionReport::ItemStart(int, int, int) {}
void JxConversionReport::ItemConverted(int, int, int, int) {}
void JxConversionReport::ItemNotConverted(int, int) {}
void JxConversionReport::Header(const JxSharedWString&, const JxSharedWString&, const JxSharedWString&) {}
void JxConversionReport::BeforeOptions() {}
void JxConversionReport::BeforeStatistics() {}
void JxConversionReport::AfterOptions() {}

JxWriterData::~JxWriterData() {}

JxAIModelFileWriterData::~JxAIModelFileWriterData() {}

bool JxAIModelFileWriterData::UseAsciiOutput() const {
    ++useAsciiOutputCalls;
    return useAsciiOutput;
}

const TString& JxAIModelFileWriterData::GetTextureFolder() const {
    // Counted before the null check, so a call made with no folder set still shows in the counter.
    ++getTextureFolderCalls;
    if (textureFolder == nullptr)
        ThrowStrongAssertFailed();
    // Hands out a reference to the pointed-to string, not a copy, so the string must outlive the
    // caller's use of it.
    return *textureFolder;
}

bool JxAIModelFileWriterData::ExportTextureFiles() const {
    ++exportTextureFilesCalls;
    return exportTextureFiles;
}

void JxAIModelFileWriterData::SetTextureFolderOutput(bool texture_folder_output) {
    ++setTextureFolderOutputCalls;
    // Only this flag changes; the folder pointer and the export flag keep their values.
    textureFolderOutput = texture_folder_output;
}

JxFbxModelFileWriterData::~JxFbxModelFileWriterData() {}

JxGltfModelFileWriterData::~JxGltfModelFileWriterData() {}
