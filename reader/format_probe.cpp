// The four readers' format probes: by a known extension, else by the file's first lines or bytes.
#include "reader/format_probe.h"

#include "base/c_holders.h"
#include "base/file_utils.h"
#include "base/little_endian.h"
#include "base/text_string.h"
#include "reader/byte_line_reader.h"
#include "reader/regular_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace {

// Binary files have no upper limit: the reader takes every binary version from the oldest on.
constexpr int kFbxOldestVersion = 7100;
constexpr int kFbxNewestTextVersion = 7500;
// How many reads the text scan looks at for the version line.
constexpr int kFbxTextScanReads = 500;
constexpr char kFbxBinaryMagic[] = "Kaydara FBX Binary";
constexpr std::size_t kFbxBinaryMagicBytes = sizeof kFbxBinaryMagic - 1;
// The low half of the binary header's 32-bit version field.
constexpr long kFbxBinaryVersionOffset = 23;
constexpr std::string_view kFbxVersionKey = "FBXVersion:";
constexpr unsigned kChunkMain3ds = 0x4D4D;

// What a line must begin with to be an OBJ statement; the blank is part of each.
constexpr std::array<std::string_view, 8> kObjStatements = {"mtllib ", "usemtl ", "v ", "vt ",
                                                            "vn ",     "f ",      "s ", "g "};

// Null when the path has no text, is not a path that OsPathOf accepts, or names no regular file that can
// be opened. The byte reader translates line ends itself, so text and binary reads open alike.
TRegisteredStreamPtr OpenProbedFile(const JxSharedWString& path) {
    return TRegisteredStreamPtr(OpenRegularFileAutoClose(TString(path.Text())));
}

// A known extension decides without opening the file, but a FIFO, device or folder under that name is no
// model of any format: the read would wait on it or find nothing.
bool NamesNonRegularFile(const JxSharedWString& path) {
    return ::NamesNonRegularFile(TString(path.Text()));
}

int Verdict(JxInfoFastCheck& record, bool accepted) {
    record.status = accepted ? 0 : StatusNotThisFormat;
    return accepted ? kProbeAccepted : kProbeRejected;
}

// Empty lines, a lone line end and comments come before the first statement.
bool HasObjContent(FILE* stream) {
    TByteLineReader reader(stream, true);
    while (reader.Read()) {
        std::string_view line = reader.Line();
        if (line.empty() || line == "\n" || line == "\r" || line.starts_with('#'))
            continue;
        for (std::string_view statement : kObjStatements) {
            if (line.starts_with(statement))
                return true;
        }
        return false;
    }
    return false;
}

// An XML declaration first, then comments and text until the first element, which must be the root.
bool HasColladaContent(FILE* stream) {
    TByteLineReader reader(stream, true);
    if (!reader.Read() || !reader.Line().starts_with("<?xml "))
        return false;
    while (reader.Read()) {
        std::string_view line = reader.Line();
        if (line.starts_with("<!--"))
            continue;
        if (line.starts_with("<COLLADA "))
            return true;
        if (line.starts_with('<'))
            return false;
    }
    return false;
}

// The main chunk's length must be the file's size. The size is taken in 64 bits, so a file of 4 GiB or
// more never matches a 32-bit length.
bool Has3dsContent(FILE* stream) {
    char id[2];
    char length[4];
    if (std::fread(id, 1, sizeof id, stream) != sizeof id ||
        ReadLittle({id, sizeof id}, 0, 2) != kChunkMain3ds)
        return false;
    if (std::fread(length, 1, sizeof length, stream) != sizeof length)
        return false;
    if (fseeko(stream, 0, SEEK_END) != 0)
        return false;
    off_t size = ftello(stream);
    return size >= 0 && static_cast<std::uint64_t>(size) == ReadLittle32({length, sizeof length}, 0);
}

// A decimal number as strtol reads it (white space, sign, digits); none when it does not fit an int.
std::optional<int> ReadDecimal(const char* text) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int ReadFbxBinaryVersion(FILE* stream) {
    char version[2];
    if (std::fseek(stream, kFbxBinaryVersionOffset, SEEK_SET) != 0 ||
        std::fread(version, 1, sizeof version, stream) != sizeof version)
        return 0;
    return static_cast<int>(ReadLittle({version, sizeof version}, 0, 2));
}

// The number is read right after the key's colon and within that read: a key at the end of a read has no
// number, rather than one taken from past the text.
int ScanFbxTextVersion(FILE* stream) {
    if (std::fseek(stream, 0, SEEK_SET) != 0)
        return 0;
    TByteLineReader reader(stream, false);
    for (int reads = 0; reads < kFbxTextScanReads && reader.Read(); ++reads) {
        std::string_view line = reader.Line();
        std::size_t key = line.find(kFbxVersionKey);
        if (key == std::string_view::npos)
            continue;
        // Line() ends at the read's terminating zero, so the number cannot run past it.
        std::optional<int> version = ReadDecimal(line.data() + key + kFbxVersionKey.size());
        if (!version)
            return 0;
        if (*version != 0)
            return *version;
    }
    return 0;
}

// The OBJ, DAE and 3DS probes: a known extension decides alone; without one, the content check.
int ProbeByExtensionOrContent(JxInfoFastCheck& record, int format_code, bool (*has_content)(FILE*)) {
    const int code = FormatCodeFromExtension(record.path);
    if (code != 0)
        return Verdict(record, code == format_code && !NamesNonRegularFile(record.path));
    TRegisteredStreamPtr stream = OpenProbedFile(record.path);
    return Verdict(record, stream != nullptr && has_content(stream.get()));
}

} // namespace

int FormatCodeFromExtension(const JxSharedWString& path) {
    JxSharedWString lowered = path;
    lowered.ToLower();
    std::u16string directory;
    std::u16string name;
    std::u16string extension;
    SplitWidePath(lowered.Text(), directory, name, extension);
    if (extension == u"3ds")
        return Format3ds;
    if (extension == u"obj")
        return FormatObj;
    if (extension == u"fbx")
        return FormatFbx;
    if (extension == u"dae")
        return FormatDae;
    return 0;
}

int ProbeFbxVersion(const JxSharedWString& path, bool& is_binary) {
    is_binary = false;
    TRegisteredStreamPtr stream = OpenProbedFile(path);
    if (stream == nullptr)
        return 0;
    // A file shorter than the magic has no version, text or not.
    char head[kFbxBinaryMagicBytes];
    if (std::fread(head, 1, sizeof head, stream.get()) != sizeof head)
        return 0;
    if (std::memcmp(head, kFbxBinaryMagic, kFbxBinaryMagicBytes) == 0) {
        is_binary = true;
        return ReadFbxBinaryVersion(stream.get());
    }
    return ScanFbxTextVersion(stream.get());
}

int AssimpObjstepFastCheckFormat(JxInfoFastCheck& record) {
    return ProbeByExtensionOrContent(record, FormatObj, HasObjContent);
}

int AssimpDaestepFastCheckFormat(JxInfoFastCheck& record) {
    return ProbeByExtensionOrContent(record, FormatDae, HasColladaContent);
}

int Assimp3dsstepFastCheckFormat(JxInfoFastCheck& record) {
    return ProbeByExtensionOrContent(record, Format3ds, Has3dsContent);
}

int AssimpFbxstepFastCheckFormat(JxInfoFastCheck& record) {
    int code = FormatCodeFromExtension(record.path);
    if ((code != 0 && code != FormatFbx) || NamesNonRegularFile(record.path))
        return Verdict(record, false);
    bool is_binary = false;
    int version = ProbeFbxVersion(record.path, is_binary);
    if (version == 0) {
        if (code == FormatFbx)
            return kProbeAccepted;
        return Verdict(record, false);
    }
    if (version < kFbxOldestVersion)
        record.status = StatusFbxTooOld;
    else if (!is_binary && version > kFbxNewestTextVersion)
        record.status = StatusFbxAsciiTooNew;
    else
        record.status = 0;
    return kProbeAccepted;
}
