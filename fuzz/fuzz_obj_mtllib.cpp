// Fuzz target: the OBJ material-library colon scan, whole and in pieces, and the file system that hides
// the colons from Assimp.
#include "fuzz/fuzz_input.h"

#include "reader/obj_mtllib.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TScratch {
    TScratch() {
        char name[] = "/tmp/jxfuzzmtllibXXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        directory = name;
        model = directory + "/model.obj";
    }
    ~TScratch() {
        unlink(model.c_str());
        rmdir(directory.c_str());
    }
    std::string directory;
    std::string model;
};

void WriteFile(const std::string& path, std::string_view bytes) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() ||
        std::fclose(stream) != 0)
        std::abort();
}

// Reads the whole file through Assimp's callbacks, in pieces of changing size and with a seek back.
std::string ReadThrough(aiFileIO* io, const std::string& name, std::size_t size) {
    aiFile* file = io->OpenProc(io, name.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(file->FileSizeProc(file) == size);
    std::string contents;
    std::size_t piece = 1;
    char buffer[97];
    for (;;) {
        const std::size_t read = file->ReadProc(file, buffer, 1, piece);
        contents.append(buffer, read);
        if (read < piece)
            break;
        piece = (piece + 13) % sizeof buffer + 1;
    }
    FUZZ_CHECK(file->TellProc(file) == size);
    // Back to the middle: the same bytes again.
    if (size > 0) {
        const std::size_t middle = size / 2;
        FUZZ_CHECK(file->SeekProc(file, middle, aiOrigin_SET) == aiReturn_SUCCESS);
        std::string again;
        std::size_t read = 0;
        while ((read = file->ReadProc(file, buffer, 1, sizeof buffer)) > 0)
            again.append(buffer, read);
        FUZZ_CHECK(again == contents.substr(middle));
    }
    io->CloseProc(io, file);
    return contents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TScratch scratch;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::uint64_t> colons = FindMtllibColons(text);
    for (std::size_t i = 0; i < colons.size(); ++i) {
        FUZZ_CHECK(colons[i] < size && text[colons[i]] == ':');
        FUZZ_CHECK(i == 0 || colons[i - 1] < colons[i]);
    }

    // Fed in pieces of every size from 1 to 7 in turn: the pieces' boundaries change nothing.
    TMtllibScanner scanner;
    for (std::size_t at = 0, piece = 1; at < size; at += piece, piece = piece % 7 + 1)
        scanner.Feed(text.substr(at, piece));
    FUZZ_CHECK(scanner.Colons() == colons);

    WriteFile(scratch.model, text);
    std::vector<std::uint64_t> scanned = {1};
    FUZZ_CHECK(ScanMtllibColons(scratch.model.c_str(), scanned) == kScanDone);
    FUZZ_CHECK(scanned == colons);

    // The model shows its colons as blanks; the same file under another name is shown as it is; nothing
    // opens for writing.
    TImportFileSystem file_system(scratch.model, colons);
    aiFileIO* io = file_system.FileIO();
    std::string expected(text);
    for (std::uint64_t colon : colons)
        expected[colon] = ' ';
    FUZZ_CHECK(ReadThrough(io, scratch.model, size) == expected);
    FUZZ_CHECK(ReadThrough(io, scratch.directory + "/./model.obj", size) == text);
    FUZZ_CHECK(io->OpenProc(io, scratch.model.c_str(), "wb") == nullptr);
    return 0;
}
