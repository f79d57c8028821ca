// jxhost convert: the writer an output path selects, the writer data its flags make, and the call of the
// module's writer entry. The end-to-end tests drive the module through the same code.
#pragma once

#include "base/text_string.h"
#include "host/jx_io_and_progress.h"
#include "host/jx_model_file.h"
#include "host/jx_writer_data.h"

#include <memory>
#include <string>
#include <vector>

struct TConvertFlags {
    bool ascii = false;             // --ascii: text FBX
    std::string texture_folder;     // --texture-folder DIR; empty when not given
    bool embed_textures = false;    // --embed-textures: ExportTextureFiles false
    bool keep_tessellation = false; // --keep-tessellation
    bool active_filter = false;     // --active-filter
    bool report = false;            // --report: a report object that prints its calls
};

struct TConvertRequest {
    std::string input;
    std::string output;
    TConvertFlags flags;
};

// "IN OUT" and the flags, in any order after the command. False with a message for a missing or extra
// path, an unknown flag or a flag without its value.
[[nodiscard]] bool ParseConvertArguments(const std::vector<std::string>& args, TConvertRequest& request,
                                         std::string& error);

enum class TWriterKind { Obj, Fbx, Gltf, Glb };

struct TWriterChoice {
    TWriterKind kind;
    const char* entry; // the module's exported writer
};

// By OUT's extension, ignoring case: .obj, .fbx, .gltf, .glb. False for any other. '\' separates, as in
// the module.
[[nodiscard]] bool SelectWriter(const std::string& output_path, TWriterChoice& choice);

// Whether the flags make sense for the writer: false with a message for --embed-textures with OBJ, which
// cannot hold pictures.
[[nodiscard]] bool FlagsFitWriter(const TConvertFlags& flags, const TWriterChoice& choice,
                                  std::string& error);

// Prints each call of the module on stdout, one "report: ..." line a call.
class THostReport : public JxConversionReport {
public:
    void AfterTraversal() override;
    void ItemStart(int input_category, int count, int value) override;
    void ItemConverted(int output_category, int input_category, int count, int value) override;
    void ItemNotConverted(int input_category, int count) override;
    void Header(const JxSharedWString& kind, const JxSharedWString& input_file,
                const JxSharedWString& output_path) override;
    void BeforeOptions() override;
    void BeforeStatistics() override;
    void AfterOptions() override;
};

// Writer data as the host fills it: the class the writer expects (JxFbxModelFileWriterData,
// JxGltfModelFileWriterData, or JxAIModelFileWriterData for OBJ), the output path, the options from the
// flags (the tessellation parameters keep their defaults), the host's callbacks and, with --report, its
// report object. It keeps the texture folder and the report alive.
class THostWriterData {
public:
    THostWriterData(const TWriterChoice& choice, const TConvertFlags& flags, const std::string& output_path,
                    const S_io_and_progress& io);
    THostWriterData(const THostWriterData&) = delete;
    THostWriterData& operator=(const THostWriterData&) = delete;

    [[nodiscard]] JxAIModelFileWriterData& Get() { return *data_; }

private:
    TString folder_;
    std::unique_ptr<THostReport> report_;
    std::unique_ptr<JxAIModelFileWriterData> data_;
};

// A model-file writer as the module exports it.
using TModelFileWriter = int (*)(JxModelFile& model, JxWriterData& writer_data);

// Calls the module's writer (an address bound by the choice's entry name): its status.
[[nodiscard]] int CallWriter(void* writer, JxModelFile& model, JxWriterData& writer_data);
