// Fuzz target: the four format probes and the FBX version probe on a file holding the input bytes.
#include "fuzz/fuzz_input.h"

#include "base/text_string.h"
#include "base/utf_codec.h"
#include "reader/format_probe.h"
#include "tests/support/test_auto_close_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A status no probe writes: the FBX probe leaves it for a .fbx file it cannot date.
constexpr int kSentinel = 12345;

struct TScratch {
    TScratch() {
        char name[] = "/tmp/jxfuzzprobeXXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        directory = name;
    }
    ~TScratch() {
        for (const char* leaf : {"/model.dat", "/model.FBX"})
            unlink((directory + leaf).c_str());
        rmdir(directory.c_str());
    }
    std::string directory;
};

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr || std::fwrite(data, 1, size, stream) != size || std::fclose(stream) != 0)
        std::abort();
}

bool IsProbeStatus(int status) {
    return status == 0 || status == StatusNotThisFormat || status == StatusFbxTooOld ||
           status == StatusFbxAsciiTooNew;
}

// Runs every probe on path: each verdict agrees with its status, and no stream is left open. Returns
// whether the FBX version probe took the file for binary.
bool ProbeAll(const std::string& path, bool named_fbx) {
    JxInfoFastCheck record;
    record.path = JxSharedWString::FromTString(TString(path.c_str()));
    const std::u16string host_text = record.path.Text();
    for (int (*probe)(JxInfoFastCheck&) : {&AssimpObjstepFastCheckFormat, &AssimpDaestepFastCheckFormat,
                                           &Assimp3dsstepFastCheckFormat, &AssimpFbxstepFastCheckFormat}) {
        record.status = kSentinel;
        PushAutoCloseSection();
        const int result = probe(record);
        FUZZ_CHECK(PopAutoCloseSection() == 0);
        FUZZ_CHECK(result == kProbeAccepted || result == kProbeRejected);
        if (result == kProbeRejected)
            FUZZ_CHECK(record.status == StatusNotThisFormat);
        else if (record.status == kSentinel)
            FUZZ_CHECK(named_fbx && probe == &AssimpFbxstepFastCheckFormat);
        else
            FUZZ_CHECK(IsProbeStatus(record.status) && record.status != StatusNotThisFormat);
        FUZZ_CHECK(host_text == record.path.Text());
    }
    bool is_binary = true;
    [[maybe_unused]] const int version = ProbeFbxVersion(record.path, is_binary);
    return is_binary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TScratch scratch;
    // An unknown extension: each probe judges the contents. Then a .fbx name: the FBX probe reads the
    // version, the others go by the name.
    const std::string plain = scratch.directory + "/model.dat";
    const std::string fbx = scratch.directory + "/model.FBX";
    WriteFile(plain, data, size);
    const bool is_binary = ProbeAll(plain, false);
    FUZZ_CHECK(is_binary == (size >= 18 && std::memcmp(data, "Kaydara FBX Binary", 18) == 0));
    if (std::rename(plain.c_str(), fbx.c_str()) != 0)
        std::abort();
    FUZZ_CHECK(ProbeAll(fbx, true) == is_binary);

    // The input's first bytes as a path: only the extension decides.
    std::u16string path = Utf8ToUtf16Lossy(
        std::string_view(reinterpret_cast<const char*>(data), size < 256 ? size : std::size_t{256}));
    path.erase(path.find(u'\0') == std::u16string::npos ? path.size() : path.find(u'\0'));
    const int code = FormatCodeFromExtension(JxSharedWString::FromWide(path.c_str()));
    FUZZ_CHECK(code == 0 || code == FormatObj || code == FormatDae || code == Format3ds || code == FormatFbx);
    return 0;
}
