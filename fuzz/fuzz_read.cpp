// Fuzz target: the whole read of a model file, in process: the import guards, Assimp's import through the
// module's file system, the conversion into a kernel model and its completion. The file is named for
// the format its first bytes suggest, so that Assimp takes it for one of the four read formats. Longer
// runs by hand (fuzz/run.sh SECONDS fuzz_read): it is not among the targets of ./test.sh's short loop.
#include "fuzz/fuzz_input.h"

#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "host/jx_model_file.h"
#include "host/jx_reader_records.h"
#include "kernel/jx_kernel_testing.h"
#include "reader/read_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

struct TFormat {
    const char* name;
    int code;
};

// The reader a host would pick for such a file: binary FBX and 3DS by their magic, Collada by its root
// element, text FBX by its comment line, else OBJ.
TFormat FormatOf(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 200);
    if (bytes.starts_with("Kaydara FBX Binary") || head.find("FBX") != std::string_view::npos)
        return {"model.fbx", FormatFbx};
    if (bytes.starts_with("MM"))
        return {"model.3ds", Format3ds};
    if (head.find("<COLLADA") != std::string_view::npos)
        return {"model.dae", FormatDae};
    return {"model.obj", FormatObj};
}

struct TScratch {
    TScratch() {
        char name[] = "/tmp/jxfuzzreadXXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        directory = name;
    }
    ~TScratch() {
        for (const char* leaf : {"/model.fbx", "/model.3ds", "/model.dae", "/model.obj"})
            unlink((directory + leaf).c_str());
        rmdir(directory.c_str());
    }
    std::string directory;
};

int Quiet(const char16_t*, const char16_t*, ...) {
    return 0;
}

// Errors and warnings are expected on nearly every input; only a crash or a sanitizer report matters.
void SilenceReports() {
    S_io_and_progress record = DefaultIoAndProgress();
    record.error = Quiet;
    record.warning = Quiet;
    CopyIoAndProgress(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TScratch scratch;
    static const bool silenced = (SilenceReports(), true);
    (void)silenced;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TFormat format = FormatOf(bytes);
    const std::string path = scratch.directory + "/" + format.name;
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr || std::fwrite(data, 1, size, stream) != size || std::fclose(stream) != 0)
        std::abort();

    JxKernelReset();
    {
        JxInfoLoadFile record;
        record.path = JxSharedWString::FromTString(TString(path.c_str()));
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        try {
            (void)ReadScene(0, record, *model, format.code);
        } catch (...) {
            // The kernel's inline checks throw on what the module hands them; the host catches that.
        }
        model->Clear();
    }
    JxKernelReset();
    unlink(path.c_str());
    return 0;
}
