// Checks on written model files: header texts, glTF binary layout, file helpers.
#include "tests/support/written_files.h"

#include "base/little_endian.h"

#include <assimp/cimport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// The module's texts, written out here independently of the code that writes them.
constexpr std::string_view kObjHeader = "# File produced by Vandorix ZORBEL Meridane v24.6.0\n\n";
constexpr std::string_view kCreator = "Vandorix ZORBEL Meridane v24.6.0";
constexpr std::string_view kLibraryText = "Open Asset Import Library";

// Whether some member key of the JSON text has the string value, whatever the blanks around its colon.
bool HasJsonMember(const std::string& json, const std::string& key, const std::string& value) {
    const std::string quoted_key = '"' + key + '"';
    for (std::size_t at = json.find(quoted_key); at != std::string::npos;
         at = json.find(quoted_key, at + 1)) {
        // The key may also turn up as a string value; without a colon after it, the search goes on
        // behind that place.
        std::size_t next = json.find_first_not_of(" \t\r\n", at + quoted_key.size());
        if (next == std::string::npos || json[next] != ':')
            continue;
        next = json.find_first_not_of(" \t\r\n", next + 1);
        // The two extra characters are the quotes. Comparing the closing one too keeps "2.0" from
        // matching "2.0.1".
        if (next != std::string::npos && json.compare(next, value.size() + 2, '"' + value + '"') == 0)
            return true;
    }
    return false;
}

void ExpectGltfAsset(const std::string& json) {
    EXPECT_TRUE(HasJsonMember(json, "generator", "File produced by Vandorix ZORBEL Meridane v24.6.0"))
        << json.substr(0, 200);
    EXPECT_TRUE(HasJsonMember(json, "version", "2.0")) << json.substr(0, 200);
    EXPECT_EQ(CountOccurrences(json, kLibraryText), 0u);
}

void ExpectGlbLayout(const std::string& bytes) {
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.compare(0, 4, "glTF"), 0);
    EXPECT_EQ(ReadLittle32(bytes, 4), 2u);
    EXPECT_EQ(ReadLittle32(bytes, 8), bytes.size());
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = ReadLittle32(bytes, at);
        EXPECT_EQ(length % 4, 0u) << "chunk at " << at;
        at += 8 + std::size_t{length};
    }
    EXPECT_EQ(at, bytes.size());
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    struct stat status;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &status) == 0;
}

std::size_t CountOccurrences(std::string_view text, std::string_view pattern) {
    std::size_t count = 0;
    // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

std::string WithExtension(const std::string& path, const char* extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot in a directory name is no extension: "a.b/model" becomes "a.b/model.mtl", while
    // "a.b/model.obj" loses its ".obj" first.
    const std::size_t stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, stem) + extension;
}

std::string GlbJson(const std::string& bytes) {
    if (bytes.size() < 20 || ReadLittle32(bytes, 16) != 0x4E4F534A ||
        ReadLittle32(bytes, 12) > bytes.size() - 20)
        return {};
    return bytes.substr(20, ReadLittle32(bytes, 12));
}

void ExpectModuleHeaders(TWrittenKind kind, const std::string& path) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    switch (kind) {
    case TWrittenKind::Obj: {
        const std::string mtl = ReadFileBytes(WithExtension(path, ".mtl"));
        // The 6 extra characters take in the first keyword, so any text between the module's
        // header and "mtllib" or "newmtl" fails the comparison.
        EXPECT_EQ(bytes.substr(0, kObjHeader.size() + 6), std::string(kObjHeader) + "mtllib");
        EXPECT_EQ(mtl.substr(0, kObjHeader.size() + 6), std::string(kObjHeader) + "newmtl");
        EXPECT_EQ(CountOccurrences(bytes, kLibraryText) + CountOccurrences(mtl, kLibraryText), 0u);
        break;
    }
    case TWrittenKind::BinaryFbx:
        EXPECT_EQ(bytes.compare(0, 20, "Kaydara FBX Binary  "), 0);
        // Once in the header extension, once at the top level.
        EXPECT_EQ(CountOccurrences(bytes, kCreator), 2u);
        EXPECT_EQ(CountOccurrences(bytes, kLibraryText), 0u);
        break;
    case TWrittenKind::TextFbx: {
        EXPECT_EQ(CountOccurrences(bytes, kCreator), 1u);
        // Together with the count above, this pins the single occurrence to a complete Creator
        // line.
        EXPECT_EQ(CountOccurrences(bytes, "Creator: \"" + std::string(kCreator) + "\"\n"), 1u);
        // The comment block at the top is the library's own.
        std::size_t body = 0;
        // Skips the leading lines that start with ';', since the library may name itself there. A
        // last line without a newline ends the skip at the end of the text.
        while (body < bytes.size() && bytes[body] == ';') {
            const std::size_t line_end = bytes.find('\n', body);
            body = line_end == std::string::npos ? bytes.size() : line_end + 1;
        }
        EXPECT_EQ(CountOccurrences(std::string_view(bytes).substr(body), kLibraryText), 0u);
        break;
    }
    case TWrittenKind::Gltf:
        ExpectGltfAsset(bytes);
        break;
    case TWrittenKind::Glb:
        ExpectGlbLayout(bytes);
        // GlbJson gives an empty text when the chunk is missing, and the member checks then fail.
        ExpectGltfAsset(GlbJson(bytes));
        break;
    }
}

void TImportDeleter::operator()(const aiScene* scene) const {
    // A scene from aiImportFile has to go back through Assimp's own release function; plain delete
    // would be wrong.
    aiReleaseImport(scene);
}

TImported Import(const std::string& path, unsigned steps) {
    return TImported(aiImportFile(path.c_str(), steps));
}

std::set<std::string> MaterialNames(const aiScene& scene) {
    std::set<std::string> names;
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        aiString name;
        // A material without a name is left out, and equal names merge in the set, so its size may
        // be below the number of materials.
        if (scene.mMaterials[i]->Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS)
            names.insert(name.C_Str());
    }
    return names;
}

unsigned TotalVertices(const aiScene& scene) {
    // Counts vertices as imported, so the result depends on the steps given to Import, such as
    // joining identical vertices.
    unsigned total = 0;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
        total += scene.mMeshes[i]->mNumVertices;
    return total;
}

float ExtentX(const aiScene& scene) {
    float low = FLT_MAX, high = -FLT_MAX;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        for (unsigned v = 0; v < scene.mMeshes[i]->mNumVertices; ++v) {
            low = std::min(low, scene.mMeshes[i]->mVertices[v].x);
            high = std::max(high, scene.mMeshes[i]->mVertices[v].x);
        }
    }
    return high - low;
}

namespace {

// text as one word for the shell, whatever it holds.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

constexpr char kValidatorMissing[] =
    "the glTF validator is not installed: run tools/install_gltf_validator.sh " JX_GLTF_VALIDATOR_DIR;

// Marks the running test skipped, once: its other checks still run and still fail it.
void SkipForMissingValidator() {
    if (!::testing::Test::IsSkipped())
        GTEST_SKIP() << kValidatorMissing << " (glTF outputs are not validated)";
}

} // namespace

// Runs the validator's node script on a .gltf or .glb file; its output, and whether it found no error.
bool ValidateGltf(const std::string& path, std::string& output) {
    if (!std::filesystem::is_directory(JX_GLTF_VALIDATOR_DIR "/node_modules/gltf-validator")) {
        output = std::string(kValidatorMissing) + "\n";
        const char* required = std::getenv("JX_REQUIRE_GLTF_VALIDATOR");
        if (required != nullptr && *required != '\0')
            return false;
        SkipForMissingValidator();
        return true;
    }
    const std::string command = "node " + ShellQuoted(JX_SOURCE_DIR "/tests/e2e/gltf_validate.js") + " " +
                                ShellQuoted(JX_GLTF_VALIDATOR_DIR) + " " + ShellQuoted(path) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        output = "cannot run node";
        return false;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
