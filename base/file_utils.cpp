// Paths, files and temporary names of the readers and writers, and the host's auto-close registry.
#include "base/file_utils.h"

#include "base/ascii_case.h"
#include "base/c_holders.h"
#include "base/io_and_progress.h"
#include "base/platform/environment.h"
#include "base/platform/temp_path.h"
#include "base/text_string.h"
#include "base/utf_codec.h"
#include "host/jx_auto_close.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The module's pointer to the host's registry; null until a valid address is read from the environment.
// The host may write null through the address that the module leaves in the registry's users.
constinit AutoCloseRegistry* gAutoCloseRegistry = nullptr;

// UniqueTempName's counter, running on for the module's life, and the length of the base it used last.
struct TTempNameCounter {
    uint32_t counter;
    uint32_t base_length;
};
constinit TTempNameCounter gTempNameCounter = {0, 0};

// The length of the well-formed UTF-8 sequence at i (Unicode's table of well-formed byte sequences: no
// overlong form, no surrogate, nothing above U+10FFFF), or 0.
std::size_t WellFormedLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    }
    return length;
}

// Whether a TString holds a byte escape at i: the three-byte form ED B2 80..ED B3 BF.
bool IsEscapeFormAt(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
           (static_cast<unsigned char>(text[i + 1]) & 0xFE) == 0xB2 &&
           (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
}

void AppendUtf8(std::string& out, uint32_t code_point) {
    char sequence[4];
    char* end = sequence;
    if (EncodeUtf8(code_point, sequence, sizeof sequence, &end) == kCodecOk)
        out.append(sequence, end);
}

// The operating system's bytes of a path, or null (bytes empty) when OsPathOf refuses it.
const char* OsPathOrNull(const TString& path, std::string& bytes) {
    return OsPathOf(path, bytes) ? bytes.c_str() : nullptr;
}

// UTF-16 units of valid UTF-8 text.
std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the text after a dot is no extension of its own: nothing, white space only, or a number
// (after white space, a digit or a sign and a digit).
bool IsNumericSegment(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    if (i == rest.size() || IsDigit(rest[i]))
        return true;
    return (rest[i] == '+' || rest[i] == '-') && i + 1 < rest.size() && IsDigit(rest[i + 1]);
}

// Where the extension starts (its dot), or the path's length when it has none. Position 0 is never looked
// at. Only the last segment is passed over when numeric: "a.step.1.2" gives ".1.2".
std::size_t FindExtensionStart(std::string_view path) {
    std::size_t start = path.size();
    for (std::size_t i = path.size() - 1; i >= 1 && !IsSeparator(path[i]); --i) {
        if (path[i] != '.')
            continue;
        bool first_dot = start == path.size();
        start = i;
        if (!first_dot || !IsNumericSegment(path.substr(i + 1)))
            break;
    }
    return start;
}

// The last separator before end, from position 1 on; 0 when there is none.
std::size_t FindLastSeparator(std::string_view path, std::size_t end) {
    for (std::size_t i = end; i-- > 1;) {
        if (IsSeparator(path[i]))
            return i;
    }
    return 0;
}

void AssignBytes(TString& target, std::string_view bytes) {
    target.Assign(std::string(bytes).c_str());
}

// The registry's address from the environment: optional 0x or 0X, 1 to 16 hex digits and nothing else,
// non-zero, aligned; else null. Anything looser would let a bad value make the module write at random.
AutoCloseRegistry* ParseRegistryAddress(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    uint64_t value = 0;
    int digits = 0;
    for (; *text != 0; ++text, ++digits) {
        int digit = HexDigitValue(*text);
        if (digit < 0 || digits == 16)
            return nullptr;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    if (digits == 0 || value == 0 || value % alignof(AutoCloseRegistry) != 0)
        return nullptr;
    return reinterpret_cast<AutoCloseRegistry*>(static_cast<uintptr_t>(value));
}

// The registry, read from the environment while the module has none.
AutoCloseRegistry* FindAutoCloseRegistry() {
    if (gAutoCloseRegistry == nullptr) {
        const char* text = GetEnvironmentValue(kAutoCloseSectionVariable);
        AutoCloseRegistry* registry = text != nullptr ? ParseRegistryAddress(text) : nullptr;
        if (registry == nullptr)
            return nullptr;
        registry->users.push_back(&gAutoCloseRegistry);
        gAutoCloseRegistry = registry;
    }
    return gAutoCloseRegistry;
}

void ReportTempFolderError(std::string folder, int error) {
    const std::u16string reason = Utf8ToUtf16Lossy(std::strerror(error));
    if (folder.size() > 1)
        folder.pop_back(); // the separator GetTempDirectory adds
    const std::u16string shown = Utf8ToUtf16Lossy(folder);
    gIoAndProgress.error(nullptr, u"Cannot make a temporary file name in %s: %s\n", shown.c_str(),
                         reason.c_str());
}

} // namespace

bool OsPathOf(const char16_t* path, std::string& bytes) {
    bytes.clear();
    if (path == nullptr || *path == 0)
        return false;
    const std::u16string_view wide(path);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        uint32_t code_point = wide[i];
        const bool high = code_point >= 0xD800 && code_point <= 0xDBFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            code_point = (((code_point & 0x3FF) << 10) | (wide[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        } else if (IsFileNameByteEscape(code_point)) {
            bytes += static_cast<char>(code_point - 0xDC00);
            continue;
        } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            bytes.clear();
            return false;
        }
        AppendUtf8(bytes, code_point);
    }
    // Only bytes that are no UTF-8 are escaped: anything else would give two texts one file.
    if (WidePathFromOsBytes(bytes) != wide) {
        bytes.clear();
        return false;
    }
    return true;
}

bool OsPathOf(const TString& path, std::string& bytes) {
    bytes.clear();
    const std::string_view text = BytesOf(path);
    // Checked here, as the own decoder behind Wide() lets overlong forms and other surrogates pass.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = IsEscapeFormAt(text, i) ? 3 : WellFormedLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return OsPathOf(path.Wide(), bytes);
}

std::u16string WidePathFromOsBytes(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = WellFormedLength(bytes, i);
        if (length == 0) {
            wide += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        const char* next = nullptr;
        const int32_t code_point = DecodeUtf8(bytes.data() + i, static_cast<int>(length), &next);
        if (code_point > 0xFFFF) {
            wide += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code_point);
        }
        i += length;
    }
    return wide;
}

TString PathFromOsBytes(std::string_view bytes) {
    return TString(WidePathFromOsBytes(bytes).c_str());
}

void SplitWidePath(const char16_t* path, std::u16string& directory, std::u16string& name,
                   std::u16string& extension) {
    directory.clear();
    name.clear();
    extension.clear();
    if (path == nullptr)
        return;
    std::u16string_view text(path);
    std::size_t separator = text.find_last_of(u"\\/");
    std::size_t name_start = separator == std::u16string_view::npos ? 0 : separator + 1;
    if (name_start > 0)
        directory = text.substr(0, name_start - 1);
    std::u16string_view rest = text.substr(name_start);
    std::size_t dot = rest.rfind(u'.');
    name = rest.substr(0, dot);
    if (dot != std::u16string_view::npos)
        extension = rest.substr(dot + 1);
}

namespace PYRK {

TError TFileUtils::SplitPath(const TString& path, TString& drive, TString& directory, TString& name,
                             TString& extension) {
    std::string_view bytes = BytesOf(path);
    if (bytes.empty())
        return TError(TError::kSplitPathFailure);
    drive.Clear();
    directory.Clear();
    name.Clear();
    extension.Clear();

    std::size_t extension_start = FindExtensionStart(bytes);
    std::size_t separator = FindLastSeparator(bytes, extension_start);
    std::size_t name_start = separator == 0 ? 0 : separator + 1;
    std::string_view directory_part = bytes.substr(0, name_start);
    std::string_view name_part = bytes.substr(name_start, extension_start - name_start);
    std::string_view extension_part = bytes.substr(extension_start);
    if (std::max({directory_part.size(), name_part.size(), extension_part.size()}) > kMaxPathPartBytes)
        return TError(TError::kAllocationError);

    AssignBytes(drive, {});
    AssignBytes(directory, directory_part);
    AssignBytes(name, name_part);
    AssignBytes(extension, extension_part);
    return TError(TError::kSuccess);
}

int TFileUtils::NormalizePath(TString& path, bool add_trailing_separator) {
    path.ReplaceChar('\\', '/');
    // From position 1, so that a leading pair (a network path) stays.
    path.ReplaceAll("//", "/", 1);
    if (add_trailing_separator && !path.IsEmpty() && BytesOf(path).back() != '/')
        path.Append('/');
    return 0;
}

int TFileUtils::Stat(const TString& path) {
    std::string bytes;
    const char* os_path = OsPathOrNull(path, bytes);
    if (os_path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    struct stat status;
    return stat(os_path, &status) == 0 ? 0 : -1;
}

int TFileUtils::MakeDirectory(const TString& path) {
    std::string bytes;
    const char* os_path = OsPathOrNull(path, bytes);
    if (os_path == nullptr)
        return -1;
    return mkdir(os_path, 0777) == 0 ? 0 : -1;
}

FILE* TFileUtils::Open(const TString& path, const TString& mode, bool auto_close) {
    std::string bytes;
    const char* os_path = OsPathOrNull(path, bytes);
    if (os_path == nullptr)
        return nullptr;
    std::string os_mode(BytesOf(mode));
    os_mode += 'e';
    FILE* stream = std::fopen(os_path, os_mode.c_str());
    if (auto_close && stream != nullptr) {
        try {
            RegisterAutoClose(stream);
        } catch (...) {
            std::fclose(stream);
            throw;
        }
    }
    return stream;
}

int TFileUtils::Close(FILE* stream) {
    if (stream == nullptr)
        return 0;
    UnregisterAutoClose(stream);
    return std::fclose(stream);
}

void TFileUtils::UniqueTempName(const TString& prefix, const TString& extension, TString& name) {
    name.Clear();
    std::string prefix_holder, extension_holder;
    const char* prefix_bytes = prefix.IsEmpty() ? "" : OsPathOrNull(prefix, prefix_holder);
    const char* extension_bytes = extension.IsEmpty() ? "" : OsPathOrNull(extension, extension_holder);
    if (prefix_bytes == nullptr || extension_bytes == nullptr)
        return;

    char pid_text[16];
    auto pid_end =
        std::to_chars(pid_text, pid_text + sizeof pid_text, static_cast<uint32_t>(getpid()), 16).ptr;
    std::string base = std::string(prefix_bytes) + std::string(pid_text, pid_end);
    std::size_t base_units = Utf16Units(base);
    if (base_units > kMaxTempNameUnits)
        return;
    std::string suffix = *extension_bytes == 0 ? std::string() : std::string(".") + extension_bytes;

    const std::string directory = GetTempDirectory();
    std::string candidate = directory + base;
    const std::size_t stem_length = candidate.size();
    if (gTempNameCounter.base_length < base_units)
        gTempNameCounter.counter = 1;
    gTempNameCounter.base_length = static_cast<uint32_t>(base_units);

    for (uint32_t advanced = 0; advanced < 0x80000000u; ++advanced) {
        char number[16];
        auto number_end = std::to_chars(number, number + sizeof number, ++gTempNameCounter.counter).ptr;
        candidate.resize(stem_length);
        candidate.append(number, number_end).append(suffix);
        // Later numbers are no shorter.
        if (Utf16Units(candidate) > kMaxTempNameUnits)
            return;
        switch (ProbeTempName(candidate.c_str())) {
        case TTempNameState::kFree:
            name.Assign(candidate.c_str());
            return;
        case TTempNameState::kTaken:
            continue;
        case TTempNameState::kUnknown: {
            // Every other name would fail alike (an unsearchable folder): say so once and give none.
            const int error = errno;
            ReportTempFolderError(directory, error);
            return;
        }
        }
    }
}

void TFileUtils::RegisterAutoClose(FILE* stream) {
    if (stream == nullptr)
        return;
    AutoCloseRegistry* registry = FindAutoCloseRegistry();
    if (registry != nullptr && !registry->sections.empty())
        registry->sections.back().insert(stream);
}

void TFileUtils::UnregisterAutoClose(FILE* stream) {
    if (stream == nullptr || gAutoCloseRegistry == nullptr)
        return;
    auto& sections = gAutoCloseRegistry->sections;
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
        if (section->erase(stream) != 0)
            return;
    }
}

} // namespace PYRK

void TRegisteredStreamCloser::operator()(FILE* stream) const {
    (void)PYRK::TFileUtils::Close(stream);
}

void ReleaseAutoCloseRegistry() {
    if (gAutoCloseRegistry == nullptr)
        return;
    std::erase(gAutoCloseRegistry->users, static_cast<void*>(&gAutoCloseRegistry));
    gAutoCloseRegistry = nullptr;
}
