// The host's writer data, lent to a writer for one write, and its report object. Their vtables and type
// information live in libjxkernel.so, so checked downcasts agree in the host and in the module.
#pragma once

#include "host/jx_io_and_progress.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"
#include "host/jx_tessellation.h"

#include <cstdint>

class TString;

#pragma GCC visibility push(default)

// The host's report of a conversion; every operation does nothing in the stand-in (tests derive from it).
class JxConversionReport {
public:
    JxConversionReport() = default;
    JxConversionReport(const JxConversionReport&) = default;
    JxConversionReport& operator=(const JxConversionReport&) = default;
    virtual ~JxConversionReport();

    virtual void AfterTraversal();
    virtual void ItemStart(int input_category, int count, int value);
    virtual void ItemConverted(int output_category, int input_category, int count, int value);
    virtual void ItemNotConverted(int input_category, int count);
    virtual void Header(const JxSharedWString& kind, const JxSharedWString& input_file,
                        const JxSharedWString& output_path);
    virtual void BeforeOptions();
    virtual void BeforeStatistics();
    virtual void AfterOptions();
};

class JxWriterData {
public:
    JxWriterData() = default;
    JxWriterData(const JxWriterData&) = default;
    JxWriterData& operator=(const JxWriterData&) = default;
    virtual ~JxWriterData();
};

// What the writers of the module need: the members they read, then the host's side.
class JxAIModelFileWriterData : public JxWriterData {
public:
    JxAIModelFileWriterData() = default;
    JxAIModelFileWriterData(const JxAIModelFileWriterData&) = default;
    JxAIModelFileWriterData& operator=(const JxAIModelFileWriterData&) = default;
    ~JxAIModelFileWriterData() override;

    // Text FBX or .gltf output.
    virtual bool UseAsciiOutput() const;
    // The texture folder. The kernel only declares TString and cannot make one, so a writer data without a
    // folder throws JxStrongAssertFailed: whoever fills it sets one, an empty TString when none is given.
    virtual const TString& GetTextureFolder() const;
    virtual bool ExportTextureFiles() const;
    // Recorded only.
    virtual void SetTextureFolderOutput(bool texture_folder_output);

    // Read by the writer; non-zero puts the active-filter visitor into both traversals.
    std::uint8_t activeFilter = 0;
    JxSharedWString outputPath;
    S_io_and_progress io = {};
    // Null: no report.
    JxConversionReport* report = nullptr;
    // Non-zero keeps the tessellation a B-rep item has.
    std::uint8_t keepCurrentTessellation = 0;
    JxTessParametersBase tessellationParameters;

    // The host's side.
    bool useAsciiOutput = false;
    bool exportTextureFiles = true;
    // Kept alive by whoever fills the writer data.
    const TString* textureFolder = nullptr;

    // The calls, for tests.
    mutable int useAsciiOutputCalls = 0;
    mutable int getTextureFolderCalls = 0;
    mutable int exportTextureFilesCalls = 0;
    int setTextureFolderOutputCalls = 0;
    bool textureFolderOutput = false;
};

class JxFbxModelFileWriterData : public JxAIModelFileWriterData {
public:
    JxFbxModelFileWriterData() = default;
    ~JxFbxModelFileWriterData() override;
};

class JxGltfModelFileWriterData : public JxAIModelFileWriterData {
public:
    JxGltfModelFileWriterData() = default;
    ~JxGltfModelFileWriterData() override;
};

#pragma GCC visibility pop
