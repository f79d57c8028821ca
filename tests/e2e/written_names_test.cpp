// jxhost convert of the demonstration model under awkward output names and texture folders, in every
// output kind: a name that the format cannot carry is refused before anything is written; otherwise every
// reference that a written file holds names a file that is there, as the next program reads it.
#include "tests/e2e/host_run.h"
#include "tests/e2e/written_checks.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum TKindBit : unsigned {
    kObj = 1,
    kBinaryFbx = 2,
    kTextFbx = 4,
    kGltf = 8,
    kGlb = 16,
    kNone = 0,
};

// The output kind's bit in the masks of the table below.
constexpr unsigned KindBit(TWrittenKind kind) {
    return 1u << static_cast<unsigned>(kind);
}
static_assert(KindBit(TWrittenKind::Obj) == kObj && KindBit(TWrittenKind::BinaryFbx) == kBinaryFbx &&
              KindBit(TWrittenKind::TextFbx) == kTextFbx && KindBit(TWrittenKind::Gltf) == kGltf &&
              KindBit(TWrittenKind::Glb) == kGlb);

struct TNameCase {
    const char* name;
    std::string output;  // OUT without its extension, relative to the kind's directory
    std::string written; // where the model file lands, without its extension
    std::string folder;  // --texture-folder; empty: none
    unsigned refused;    // the kinds that refuse the names
    const char* message; // what the refusal says
    // The .gltf's buffer URI is percent-encoded: Assimp's glTF reader does not decode URIs, so only the
    // validator and the test's own decoding read it back.
    bool uri_encoded;
};

void PrintTo(const TNameCase& c, std::ostream* out) {
    *out << c.name;
}

const char kQuoteRefused[] = "Texture folder with a '\"' cannot be named in a text FBX file";
const char kLineBreakRefused[] = "Texture folder with a line break cannot be named in an MTL file";
const char kLongRefused[] = "Texture folder too long: a texture reference holds at most 1023 bytes";
const char kNameRefused[] = "Output file name with a line break cannot be named in an OBJ file";

// 1004 bytes of folders: with ten more, the folder, '/' and "9999.png" make 1023 bytes.
const std::string kDeepFolder = [] {
    std::string folder;
    for (int i = 0; i < 4; ++i)
        folder += std::string(250, 'a') + "/";
    return folder;
}();

const TNameCase kCases[] = {
    {"FolderWithQuote", "m", "m", "q\"x", kTextFbx, kQuoteRefused, false},
    {"FolderWithBackslash", "m", "m", "b\\s", kNone, nullptr, false},
    {"FolderWithApostrophe", "m", "m", "ap'o", kNone, nullptr, false},
    {"FolderWithSpace", "m", "m", "sp ace", kNone, nullptr, false},
    {"FolderWithNonAsciiLetters", "m", "m", "\xC3\x9Cn\xC3\xAF", kNone, nullptr, false},
    {"FolderWithLineBreak", "m", "m", "l\nf", kObj, kLineBreakRefused, false},
    // Binary FBX and .glb put their textures in TMPDIR, not in the folder.
    {"FolderOverReferenceLength", "m", "m", std::string(1100, 'x'), kObj | kTextFbx | kGltf, kLongRefused,
     false},
    // The picture is 0, but taken names can make it 9999.png: the folder must leave room for that. Each
    // part below 256 bytes, as a file system takes a name.
    {"FolderFillingTheReference", "m", "m", kDeepFolder + std::string(10, 'b'), kNone, nullptr, false},
    {"FolderOneByteOverTheReference", "m", "m", kDeepFolder + std::string(11, 'b'), kObj | kTextFbx | kGltf,
     kLongRefused, false},
    {"FolderStartingWithDash", "m", "m", "-tex", kNone, nullptr, false},
    {"FolderStartingWithBlank", "m", "m", " tex", kNone, nullptr, false},
    {"FolderLikeAFileName", "m", "m", "pictures.png", kNone, nullptr, false},
    {"FolderWithOutputName", "my@model", "my@model", "@_tex", kNone, nullptr, false},
    {"OutputWithPercent", "a%20b", "a%20b", "", kNone, nullptr, true},
    {"OutputWithHashAndQuestionMark", "h#x?y", "h#x?y", "", kNone, nullptr, true},
    {"OutputWithBackslash", "bs\\x", "bs/x", "", kNone, nullptr, false},
    {"OutputWithSpace", "sp ace", "sp ace", "", kNone, nullptr, true},
    {"OutputWithNonAsciiLetters",
     "m\xC3\xB6"
     "d\xC3\xA8l",
     "m\xC3\xB6"
     "d\xC3\xA8l",
     "", kNone, nullptr, true},
    {"OutputWithLineBreak", "l\nb", "l\nb", "", kObj, kNameRefused, true},
};

std::vector<std::string> FilesUnder(const std::string& directory) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_directory())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A reference of a written file, relative to the file's directory unless absolute.
std::string Resolve(const std::string& model, const std::string& reference) {
    if (!reference.empty() && reference[0] == '/')
        return reference;
    return (std::filesystem::path(model).parent_path() / reference).string();
}

void ExpectFileDecodes(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    EXPECT_TRUE(Decodes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        << "no picture at " << path;
}

// Every texture reference of Assimp's read-back: an embedded texture ("*N") or a file that decodes.
void ExpectPicturesFound(const std::string& model) {
    TImported read = Import(model);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    unsigned references = 0;
    for (unsigned m = 0; m < read->mNumMaterials; ++m) {
        const aiMaterial* material = read->mMaterials[m];
        for (unsigned t = 0; t < aiGetMaterialTextureCount(material, aiTextureType_DIFFUSE); ++t) {
            aiString path;
            ASSERT_EQ(aiGetMaterialTexture(material, aiTextureType_DIFFUSE, t, &path, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr),
                      aiReturn_SUCCESS);
            ++references;
            const std::string reference = path.C_Str();
            SCOPED_TRACE("reference " + reference);
            if (reference[0] == '*') {
                const unsigned index = static_cast<unsigned>(std::stoul(reference.substr(1)));
                ASSERT_LT(index, read->mNumTextures);
                const aiTexture& texture = *read->mTextures[index];
                EXPECT_TRUE(Decodes(reinterpret_cast<const std::uint8_t*>(texture.pcData), texture.mWidth));
            } else {
                ExpectFileDecodes(Resolve(model, reference));
            }
        }
    }
    EXPECT_GT(references, 0u) << "the textured plate lost its texture";
}

std::string PercentDecoded(const std::string& uri) {
    std::string decoded;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += uri[i];
        }
    }
    return decoded;
}

// Every "uri" of a .gltf that is no data URI, decoded, names a file beside it; there is at least the buffer.
void ExpectUrisFound(const std::string& model) {
    const std::string json = ReadFileBytes(model);
    unsigned files = 0;
    for (std::size_t at = json.find("\"uri\""); at != std::string::npos; at = json.find("\"uri\"", at + 1)) {
        const std::size_t open = json.find('"', json.find(':', at));
        const std::size_t close = json.find('"', open + 1);
        ASSERT_NE(close, std::string::npos);
        const std::string uri = json.substr(open + 1, close - open - 1);
        if (uri.rfind("data:", 0) == 0)
            continue;
        SCOPED_TRACE("uri " + uri);
        for (const char ch : uri)
            EXPECT_TRUE(ch > ' ' && ch < 0x7F &&
                        std::string_view("#?\\\"").find(ch) == std::string_view::npos)
                << "not encoded";
        EXPECT_TRUE(PathExists(Resolve(model, PercentDecoded(uri))));
        ++files;
    }
    EXPECT_GT(files, 0u) << "no buffer file named";
}

class WrittenNames : public ::testing::TestWithParam<TNameCase> {};

TEST_P(WrittenNames, ReferencesNameWrittenFilesOrNothingIsWritten) {
    const TNameCase& c = GetParam();
    TScratchDirectory scratch;
    const std::string temporary = scratch.Sub("tmp", true);
    const TScopedEnvironment environment("TMPDIR", temporary.c_str());
    for (const TOutputKind& kind : kOutputKinds) {
        SCOPED_TRACE(kind.name);
        const std::string directory = scratch.Sub(kind.name, true);
        // A folder that OUT names must be there, as it must for any output.
        std::filesystem::create_directories(std::filesystem::path(directory + "/" + c.written).parent_path());
        std::vector<std::string> args = {"convert", JX_FIXTURE_DIR "/demo/stand.dae",
                                         c.output + kind.extension};
        if (kind.ascii)
            args.push_back("--ascii");
        if (!c.folder.empty())
            args.insert(args.end(), {"--texture-folder", c.folder});
        const std::vector<std::string> temporary_before = FilesUnder(temporary);
        const THostRun run = RunHost(args, {directory, "", scratch.Sub(std::string(kind.name) + ".err")});

        if ((c.refused & KindBit(kind.kind)) != 0) {
            EXPECT_EQ(run.status, 4) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(FilesUnder(directory), std::vector<std::string>());
            EXPECT_EQ(FilesUnder(temporary), temporary_before);
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string model = directory + "/" + c.written + kind.extension;
        ASSERT_TRUE(PathExists(model)) << model;
        if (kind.kind == TWrittenKind::Gltf)
            ExpectUrisFound(model);
        if (IsGltfKind(kind.kind)) {
            std::string report;
            EXPECT_TRUE(ValidateGltf(model, report)) << report;
        }
        if (kind.kind != TWrittenKind::Gltf || !c.uri_encoded)
            ExpectPicturesFound(model);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenNames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TNameCase>& info) { return info.param.name; });

} // namespace
