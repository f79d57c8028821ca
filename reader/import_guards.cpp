// Which passes a model file gets before Assimp imports it, and the file mapped for them.
#include "reader/import_guards.h"

#include "base/ascii_case.h"
#include "base/format_codes.h"
#include "reader/guard_bytes.h"
#include "reader/regular_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

constexpr std::string_view kFbxBinaryMagic = "Kaydara FBX Binary";
// Assimp's importers look for their tokens in the first 200 bytes, ignoring case.
constexpr std::size_t kHeadBytes = 200;

enum TGuards : unsigned { kNone = 0, kCollada = 1, kFbx = 2, k3ds = 4 };

std::string_view ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool HeadHolds(std::string_view bytes, std::string_view token) {
    const std::string_view head = bytes.substr(0, kHeadBytes);
    for (std::size_t i = 0; i + token.size() <= head.size(); ++i) {
        if (EqualIgnoringAsciiCase(head.substr(i, token.size()), token))
            return true;
    }
    return false;
}

bool Has3dsMagic(std::string_view bytes) {
    return bytes.size() >= 2 &&
           ((bytes[0] == '\x4D' && bytes[1] == '\x4D') || (bytes[0] == '\xC2' && bytes[1] == '\x3D'));
}

// The passes for the importer Assimp picks: by the extension, else by the first bytes.
unsigned GuardsForImporter(std::string_view path, std::string_view bytes) {
    const std::string_view extension = ExtensionOf(path);
    if (EqualIgnoringAsciiCase(extension, "dae") || EqualIgnoringAsciiCase(extension, "zae"))
        return kCollada;
    if (EqualIgnoringAsciiCase(extension, "fbx"))
        return kFbx;
    if (EqualIgnoringAsciiCase(extension, "3ds"))
        return k3ds;
    if (EqualIgnoringAsciiCase(extension, "obj"))
        return kNone;
    unsigned guards = kNone;
    if (Has3dsMagic(bytes))
        guards |= k3ds;
    if (HeadHolds(bytes, "<collada"))
        guards |= kCollada;
    if (HeadHolds(bytes, "fbx"))
        guards |= kFbx;
    return guards;
}

// The passes for the reader's format, whose probe may have accepted the file by its content alone.
unsigned GuardsForFormat(int format_code) {
    switch (format_code) {
    case FormatDae:
        return kCollada;
    case FormatFbx:
        return kFbx;
    case Format3ds:
        return k3ds;
    default:
        return kNone;
    }
}

// A read-only private mapping of a whole file; empty when there is none.
class TMappedFile {
public:
    explicit TMappedFile(FILE* stream) {
        struct stat status;
        if (::fstat(::fileno(stream), &status) != 0 || status.st_size <= 0)
            return;
        void* data = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE,
                            ::fileno(stream), 0);
        if (data == MAP_FAILED)
            return;
        // The pass reads the file once, front to back.
        (void)::madvise(data, static_cast<std::size_t>(status.st_size), MADV_SEQUENTIAL);
        bytes_ = std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(status.st_size));
    }
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    ~TMappedFile() {
        if (bytes_.data() != nullptr)
            ::munmap(const_cast<char*>(bytes_.data()), bytes_.size());
    }

    [[nodiscard]] std::string_view Bytes() const { return bytes_; }

private:
    std::string_view bytes_;
};

} // namespace

std::string FindImportDamage(std::string_view path, std::string_view bytes, int format_code) {
    const unsigned guards = GuardsForImporter(path, bytes) | GuardsForFormat(format_code);
    std::string damage;
    if ((guards & kFbx) != 0)
        damage = bytes.starts_with(kFbxBinaryMagic) ? FindBinaryFbxDamage(bytes) : FindTextFbxDamage(bytes);
    if (damage.empty() && (guards & kCollada) != 0)
        damage = FindColladaDamage(bytes);
    if (damage.empty() && (guards & k3ds) != 0)
        damage = Find3dsDamage(bytes);
    return damage;
}

std::string FindImportDamageInFile(const char* utf8_path, int format_code) {
    const std::unique_ptr<FILE, TStreamCloser> stream(OpenRegularFile(utf8_path));
    if (stream == nullptr)
        return {};
    const TMappedFile file(stream.get());
    return FindImportDamage(utf8_path, file.Bytes(), format_code);
}
