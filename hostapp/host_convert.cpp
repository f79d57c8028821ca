// jxhost convert: flags to writer data, the writer by extension, the report object that prints its calls.
#include "hostapp/host_convert.h"

#include "base/file_utils.h"
#include "base/utf_codec.h"

#include <cstdio>
#include <strings.h>

// Turns the convert command's arguments into a request, picks a writer by the output extension and
// packs the flags into the writer data that the module's writer receives. The steps build on each
// other: ParseConvertArguments fills the request, SelectWriter maps its output path to a kind and
// an entry name, FlagsFitWriter rejects a clash between the two, and THostWriterData then builds
// the record that CallWriter passes on. That record points into the THostWriterData object, which
// therefore has to outlive the CallWriter call.
bool ParseConvertArguments(const std::vector<std::string>& args, TConvertRequest& request,
                           std::string& error) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--ascii") {
            request.flags.ascii = true;
        } else if (arg == "--texture-folder") {
            if (i + 1 >= args.size()) {
                error = "--texture-folder needs a directory";
                return false;
            }
            request.flags.texture_folder = args[++i];
        } else if (arg == "--embed-textures") {
            request.flags.embed_textures = true;
        } else if (arg == "--keep-tessellation") {
            request.flags.keep_tessellation = true;
        } else if (arg == "--active-filter") {
            request.flags.active_filter = true;
        } else if (arg == "--report") {
            request.flags.report = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown convert option " + arg;
            return false;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        error = "convert needs IN and OUT";
        return false;
    }
    request.input = paths[0];
    request.output = paths[1];
    return true;
}

// Leaves choice untouched when it returns false, and sets no message: the caller words the error.
bool SelectWriter(const std::string& output_path, TWriterChoice& choice) {
    struct TEntry {
        const char* extension;
        TWriterChoice choice;
    };
    static constexpr TEntry kWriters[] = {
        {".obj", {TWriterKind::Obj, "JxModelFileWriterObj"}},
        {".fbx", {TWriterKind::Fbx, "JxModelFileWriterFbx"}},
        {".gltf", {TWriterKind::Gltf, "JxModelFileWriterGltf"}},
        {".glb", {TWriterKind::Glb, "JxModelFileWriterGltf"}},
    };
    const std::size_t slash = output_path.find_last_of("/\\");
    const std::size_t dot = output_path.rfind('.');
    // A dot before the last separator belongs to a directory: in "out.d/model" the dot is at 3 and
    // the slash at 5, so the path has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = output_path.substr(dot);
    for (const TEntry& entry : kWriters) {
        // The whole extension is compared, from the last dot on: "a.tar.GLB" gives ".GLB" and
        // selects the Glb entry.
        if (strcasecmp(extension.c_str(), entry.extension) == 0) {
            choice = entry.choice;
            return true;
        }
    }
    return false;
}

bool FlagsFitWriter(const TConvertFlags& flags, const TWriterChoice& choice, std::string& error) {
    // Only this pair is refused. Other flags that a writer has no use for pass without a message,
    // such as --ascii with .glb.
    if (choice.kind == TWriterKind::Obj && flags.embed_textures) {
        error = "--embed-textures: OBJ cannot hold texture pictures (write them as files, or choose .fbx, "
                ".gltf or .glb)";
        return false;
    }
    return true;
}

namespace {

std::string Utf8Of(const JxSharedWString& text) {
    // Null text becomes an empty string, so Header prints an empty field for it.
    return text.Text() != nullptr ? Utf16ToUtf8Lossy(text.Text()) : std::string();
}

} // namespace

void THostReport::AfterTraversal() {
    std::printf("report: AfterTraversal\n");
}

void THostReport::ItemStart(int input_category, int count, int value) {
    std::printf("report: ItemStart category=%d count=%d value=%d\n", input_category, count, value);
}

void THostReport::ItemConverted(int output_category, int input_category, int count, int value) {
    std::printf("report: ItemConverted category=%d from=%d count=%d value=%d\n", output_category,
                input_category, count, value);
}

void THostReport::ItemNotConverted(int input_category, int count) {
    std::printf("report: ItemNotConverted category=%d count=%d\n", input_category, count);
}

void THostReport::Header(const JxSharedWString& kind, const JxSharedWString& input_file,
                         const JxSharedWString& output_path) {
    // The converted strings are temporaries that live until the end of this statement, long enough
    // for printf to read them.
    std::printf("report: Header kind=%s input=%s output=%s\n", Utf8Of(kind).c_str(),
                Utf8Of(input_file).c_str(), Utf8Of(output_path).c_str());
}

void THostReport::BeforeOptions() {
    std::printf("report: BeforeOptions\n");
}

void THostReport::BeforeStatistics() {
    std::printf("report: BeforeStatistics\n");
}

void THostReport::AfterOptions() {
    std::printf("report: AfterOptions\n");
}

THostWriterData::THostWriterData(const TWriterChoice& choice, const TConvertFlags& flags,
                                 const std::string& output_path, const S_io_and_progress& io)
    : folder_(PathFromOsBytes(flags.texture_folder)) {
    // The kind decides the class of the record, so it must come from the same choice as the entry
    // name given to CallWriter.
    switch (choice.kind) {
    case TWriterKind::Obj:
        data_ = std::make_unique<JxAIModelFileWriterData>();
        break;
    case TWriterKind::Fbx:
        data_ = std::make_unique<JxFbxModelFileWriterData>();
        data_->useAsciiOutput = flags.ascii;
        break;
    case TWriterKind::Gltf:
        data_ = std::make_unique<JxGltfModelFileWriterData>();
        // Gltf is text whatever --ascii says, while Glb shares its class and keeps the default
        // false; this field is what tells the two apart. Only Fbx follows the flag.
        data_->useAsciiOutput = true;
        break;
    case TWriterKind::Glb:
        data_ = std::make_unique<JxGltfModelFileWriterData>();
        break;
    }
    // Bytes that are not UTF-8 travel as byte escapes, as the readers' paths do.
    data_->outputPath = JxSharedWString::FromWide(WidePathFromOsBytes(output_path).c_str());
    // Points at this object's own member, which is one reason copying is deleted. folder_ and
    // report_ are declared before data_, so they are destroyed after it and the record's pointers
    // stay valid throughout its life.
    data_->textureFolder = &folder_;
    // The sense is inverted: embedding the pictures means not exporting them as files.
    data_->exportTextureFiles = !flags.embed_textures;
    data_->keepCurrentTessellation = flags.keep_tessellation ? 1 : 0;
    data_->activeFilter = flags.active_filter ? 1 : 0;
    data_->io = io;
    if (flags.report) {
        report_ = std::make_unique<THostReport>();
        data_->report = report_.get();
    }
}

int CallWriter(void* writer, JxModelFile& model, JxWriterData& writer_data) {
    // The cast checks nothing: writer must be the non-null address of a function with exactly this
    // signature.
    return reinterpret_cast<TModelFileWriter>(writer)(model, writer_data);
}
