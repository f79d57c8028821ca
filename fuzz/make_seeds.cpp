// Writes the fuzz targets' seed inputs into DIR/<target>/: small files of each kind, some written by
// Assimp's exporters from a model made here, the rest assembled byte by byte.
#include "base/little_endian.h"
#include "base/message_file_header.h"
#include "base/message_scrambler.h"
#include "tests/support/dds_builder.h"

#include <assimp/cexport.h>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The DIR argument. main sets it before the first Seed call, and every path below is built from
// it.
std::filesystem::path gRoot;

// Creates the target's directory when it is missing and replaces a file of the same name, so names
// must differ within one target. Binary mode keeps line ends and NUL bytes as given.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::filesystem::path directory = gRoot / target;
    std::filesystem::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, so U+00E9 becomes E9 00. Units are written one by one without checking surrogate
// pairs, which lets CharsetSeeds store a lone \xD800.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A length-prefixed text as the message target reads it: units count, then two bytes per unit.
std::string Counted16(std::u16string_view text) {
    // The count is a single byte, which the message target reduces modulo 141 for the key and
    // modulo 17 for the language. Texts of up to 140 and 16 units therefore come back at full
    // length; a longer one would shift everything after it.
    return static_cast<char>(text.size()) + Utf16Le(text);
}

// The quads share vertices 2 and 3 but use different materials, and the last line adds a primitive
// that is not a face. Each exporter thus gets two materials and more than plain triangles to
// write.
constexpr char kObjModel[] = "# two quads in two groups\n"
                             "mtllib scene.mtl\n"
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "vn 0 0 1\n"
                             "g left\nusemtl red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                             "g right\nusemtl blue\nf 2/1/1 5/2/1 6/3/1 3/4/1\n"
                             "l 1 5\n";

// Every blob of one export, by the exporter's names; nothing when the exporter fails.
std::vector<std::pair<std::string, std::string>> Export(const aiScene* scene, const char* format) {
    std::vector<std::pair<std::string, std::string>> files;
    // The blobs form a linked list owned by its first element. Their bytes are copied into
    // strings, since releasing that first blob frees the whole chain.
    const aiExportDataBlob* first = aiExportSceneToBlob(scene, format, 0);
    for (const aiExportDataBlob* blob = first; blob != nullptr; blob = blob->next)
        files.emplace_back(blob->name.C_Str(), std::string(static_cast<const char*>(blob->data), blob->size));
    if (first != nullptr)
        aiReleaseExportBlob(first);
    else
        std::fprintf(stderr, "make_seeds: Assimp exported no %s file\n", format);
    return files;
}

void ExportedSeeds() {
    const aiScene* scene =
        aiImportFileFromMemory(kObjModel, sizeof kObjModel - 1, aiProcess_Triangulate, "obj");
    // Without a model only the exported seeds are lost: main goes on to those assembled by hand.
    if (scene == nullptr) {
        std::fprintf(stderr, "make_seeds: Assimp read no model: %s\n", aiGetErrorString());
        return;
    }
    // The OBJ export also yields a material file as a second, named blob. Both are kept, because
    // the header rewrite covers OBJ and MTL; the blob's name keeps the two seeds apart.
    for (const auto& [name, bytes] : Export(scene, "obj")) {
        Seed("fuzz_obj_header", "exported" + name, bytes);
        Seed("fuzz_obj_mtllib", "exported" + name, bytes);
    }
    for (const auto& [name, bytes] : Export(scene, "fbx")) {
        Seed("fuzz_fbx_binary", "exported", bytes);
        Seed("fuzz_probe", "exported.fbx", bytes);
    }
    for (const auto& [name, bytes] : Export(scene, "fbxa")) {
        Seed("fuzz_fbx_text", "exported", bytes);
        Seed("fuzz_probe", "exported-text.fbx", bytes);
    }
    // The main file is the blob with an empty name. Companion files such as the separate glTF
    // buffer carry a name and are skipped, as the target reads JSON only.
    for (const auto& [name, bytes] : Export(scene, "gltf2")) {
        if (name.empty())
            Seed("fuzz_gltf_generator", "exported", bytes);
    }
    for (const auto& [name, bytes] : Export(scene, "glb2")) {
        if (name.empty())
            Seed("fuzz_glb", "exported", bytes);
    }
    for (const auto& [name, bytes] : Export(scene, "collada")) {
        if (name.empty())
            Seed("fuzz_probe", "exported.dae", bytes);
    }
    for (const auto& [name, bytes] : Export(scene, "3ds")) {
        if (name.empty())
            Seed("fuzz_probe", "exported.3ds", bytes);
    }
    Seed("fuzz_probe", "exported.obj", kObjModel);
    aiReleaseImport(scene);
}

void ProbeSeeds() {
    Seed("fuzz_probe", "obj-comments", "\n\r\n# c\r\nv 0 0 0\r\n");
    Seed("fuzz_probe", "dae-root", "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<COLLADA xmlns=\"x\">");
    // The chunk length counts its own 6-byte head: 2 bytes of id, 4 of length and 10 of content
    // make 16, the whole file.
    Seed("fuzz_probe", "3ds-chunk", "\x4D\x4D"s + LittleBytes(16, 4) + std::string(10, '\0'));
    // The s suffix keeps the NUL bytes inside the literal; a plain C string would end at the first
    // one, before the version number.
    Seed("fuzz_probe", "fbx-binary-7700",
         "Kaydara FBX Binary  \0\x1A\0"s + LittleBytes(7700, 4) + std::string(16, '\0'));
    Seed("fuzz_probe", "fbx-text-7400",
         "; FBX project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n");
}

std::string Dds(const DdsSpec& spec, const std::string& payload) {
    const std::vector<uint8_t> file =
        MakeDds(spec, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    return std::string(file.begin(), file.end());
}

// Filler that is the same on every run, so that seeds can be reproduced: 11, 48, 85 and so on,
// modulo 256. As 37 is odd, 256 bytes in a row are all different before the sequence repeats.
std::string Pattern(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i * 37 + 11);
    return bytes;
}

void DdsSeeds() {
    auto fourcc = [](const char* code, uint32_t width, uint32_t height) {
        DdsSpec spec{width, height};
        spec.pfFlags = 0x4;
        // Copies the four letters without the terminating NUL.
        std::memcpy(spec.fourcc, code, 4);
        return spec;
    };
    // DXT images are stored in blocks of 4 x 4 pixels. A 5 x 3 image needs 2 blocks across and 1
    // down, at 8 bytes each, and its right-hand block is only partly inside the image.
    const std::string dxt1 = Dds(fourcc("DXT1", 5, 3), Pattern(2 * 8));
    DdsSpec dxt1_alpha = fourcc("DXT1", 4, 4);
    dxt1_alpha.pfFlags |= 0x1;
    DdsSpec palette{3, 2};
    palette.flags |= 0x8;
    palette.pfFlags = 0x20;
    palette.bpp = 8;
    DdsSpec argb{2, 2};
    argb.pfFlags = 0x41;
    argb.bpp = 32;
    uint32_t argb_masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::memcpy(argb.masks, argb_masks, sizeof argb_masks);
    DdsSpec a1r5g5b5{2, 2};
    a1r5g5b5.pfFlags = 0x41;
    a1r5g5b5.bpp = 16;
    // Five bits for each colour and the top bit for alpha: together the masks cover all 16 bits
    // without overlap.
    uint32_t a1_masks[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
    std::memcpy(a1r5g5b5.masks, a1_masks, sizeof a1_masks);
    DdsSpec r5g6b5{2, 2};
    r5g6b5.pfFlags = 0x40;
    r5g6b5.bpp = 16;
    // Green has six bits here, which uses up the 16 bits, so the alpha mask is 0.
    uint32_t r5_masks[4] = {0xF800, 0x07E0, 0x001F, 0};
    std::memcpy(r5g6b5.masks, r5_masks, sizeof r5_masks);

    // Each payload is exactly as long as its image needs. DXT3 at 8 x 4 and DXT5 at 4 x 8 take two
    // 16-byte blocks, the palette image takes 256 entries of 4 bytes plus 3 x 2 indexes, and the 2
    // x 2 images take 16 bytes at 32 bits per pixel or 8 at 16.
    const std::pair<const char*, std::string> files[] = {
        {"dxt1", dxt1},
        {"dxt1-alpha", Dds(dxt1_alpha, Pattern(8))},
        {"dxt3", Dds(fourcc("DXT3", 8, 4), Pattern(2 * 16))},
        {"dxt5", Dds(fourcc("DXT5", 4, 8), Pattern(2 * 16))},
        {"palette", Dds(palette, Pattern(1024 + 6))},
        {"a8r8g8b8", Dds(argb, Pattern(16))},
        {"a1r5g5b5", Dds(a1r5g5b5, Pattern(8))},
        {"r5g6b5", Dds(r5g6b5, Pattern(8))},
    };
    for (const auto& [name, bytes] : files) {
        Seed("fuzz_dds", name, bytes);
        Seed("fuzz_image", "dds-"s + name, bytes);
    }
    // Whole DXT images: width, height, kind, then the blocks.
    for (int kind = 0; kind < 4; ++kind) {
        // Kinds 0 and 1 use 8-byte blocks, 2 and 3 use 16-byte ones. The 6 x 5 image rounds up to
        // 2 x 2 blocks, hence four of them.
        const std::size_t block = kind < 2 ? 8 : 16;
        Seed("fuzz_dds", "dxt-image-" + std::to_string(kind),
             "\x06\x00\x05\x00"s + static_cast<char>(kind) + Pattern(4 * block));
    }
}

// Write callback for stb, with the output string as its context. One file can arrive in several
// calls, so the bytes are appended.
void AppendStbBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

void ImageSeeds() {
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    const std::string rgba = Pattern(kWidth * kHeight * 4);
    std::string png, jpg, bmp, tga, hdr;
    stbi_write_png_to_func(AppendStbBytes, &png, kWidth, kHeight, 4, rgba.data(), kWidth * 4);
    // Reads the same buffer as tightly packed RGB: 5 x 3 x 3 = 45 of its 60 bytes.
    stbi_write_jpg_to_func(AppendStbBytes, &jpg, kWidth, kHeight, 3, rgba.data(), 80);
    stbi_write_bmp_to_func(AppendStbBytes, &bmp, kWidth, kHeight, 4, rgba.data());
    stbi_write_tga_to_func(AppendStbBytes, &tga, kWidth, kHeight, 4, rgba.data());
    // Only the first pixel is set, with values above 1 that an 8-bit format could not hold; the
    // rest are zero. At a width of 5 the scanlines stay uncoded.
    const float light[kWidth * kHeight * 3] = {0.5F, 1.5F, 3.0F};
    stbi_write_hdr_to_func(AppendStbBytes, &hdr, kWidth, kHeight, 3, light);
    // From a width of 8 on, the scanlines are run-length coded: the whole file, one cut inside its first
    // scanline, and one whose data ends in a count of 0.
    constexpr int kRunWidth = 16;
    float runs[kRunWidth * 2 * 3] = {};
    // A red ramp from 0 to 15/16 in the first row; the second row stays black, which gives long
    // runs of equal bytes.
    for (int i = 0; i < kRunWidth; ++i)
        runs[i * 3] = static_cast<float>(i) / kRunWidth;
    std::string hdr_runs;
    stbi_write_hdr_to_func(AppendStbBytes, &hdr_runs, kRunWidth, 2, 3, runs);
    // The pixel data begins right after the resolution line, which ends in the width. The search
    // text must follow kRunWidth if that changes.
    const std::size_t data_start = hdr_runs.find("+X 16\n") + 6;
    Seed("fuzz_image", "hdr-rle", hdr_runs);
    // Each coded scanline opens with a 4-byte marker, so this cut leaves 5 bytes of run data. The
    // next seed keeps the marker alone and adds the zero count.
    Seed("fuzz_image", "hdr-rle-cut", hdr_runs.substr(0, data_start + 9));
    Seed("fuzz_image", "hdr-rle-zero-count", hdr_runs.substr(0, data_start + 4) + '\0');
    Seed("fuzz_image", "png", png);
    Seed("fuzz_image", "jpg", jpg);
    Seed("fuzz_image", "bmp", bmp);
    Seed("fuzz_image", "tga", tga);
    Seed("fuzz_image", "hdr", hdr);
    // 2 x 2 pixels of 3 bytes make the 12 bytes of data. The grey image below has 3 x 1 single
    // bytes and separates its header fields with blanks instead of line breaks.
    Seed("fuzz_image", "pnm", "P6\n2 2\n255\n" + Pattern(12));
    Seed("fuzz_image", "pgm", "P5 3 1 255 " + Pattern(3));
    // A 1 x 1 GIF: header, screen with a 2-colour table, one image of LZW code size 2.
    Seed("fuzz_image", "gif",
         "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
         "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B"s);
}

void MessageSeeds() {
    // The doubled backslashes put a real backslash into the file, followed by a letter or, at the
    // end, by the line break. Lines end in LF and CR LF, and 1 and 12 are among the numbers the
    // target looks up.
    const std::u16string body = u"# comment\n1:Bonjour\n2:Deux\\tmots\\n\r\n12:Fin\\\n";
    // The odd first byte selects the mode in which the target builds the header and scrambles the
    // file itself, so the body is given as plain text.
    Seed("fuzz_message_file", "well-formed",
         "\x01"s + Counted16(u"GENERAL") + Counted16(u"fr") + Utf16Le(body));
    Seed("fuzz_message_file", "long-key",
         "\x01"s + Counted16(std::u16string(120, u'K')) + Counted16(u"fr") + Utf16Le(u"1:x\n"));
    Seed("fuzz_message_file", "wide-key",
         "\x01"s + Counted16(u"CL\u00C9\u4E2D") + Counted16(u"de") + Utf16Le(u"7:\u00E9t\u00E9\n"));
    // The stored form itself, for the raw mode.
    std::string stored(kMessageHeaderBytes, '\0');
    unsigned char header[kMessageHeaderBytes];
    if (BuildMessageFileHeader(u"GENERAL", u"fr", header))
        stored.assign(reinterpret_cast<const char*>(header), sizeof header);
    stored += Utf16Le(body);
    // Header and body are scrambled in one pass from a fresh start, just as the target's own
    // Scrambled does; separate passes would not repeat that sequence of calls.
    TMessageScrambler scrambler;
    scrambler.PrepareForNewFile();
    scrambler.Apply(reinterpret_cast<unsigned char*>(stored.data()), stored.size());
    Seed("fuzz_message_file", "stored", "\x00"s + Counted16(u"GENERAL") + Counted16(u"fr") + stored);
}

// The s suffix keeps leading NUL choice bytes. In own-names the 5 and the 8 are the lengths of the
// charset names that follow, and the literal is split after \x05 because the c of cp850 would
// otherwise be read as another hex digit.
void CharsetSeeds() {
    // Choices: source, then target (indexes into the target's table; 0xF0 and up: detection).
    const std::pair<const char*, std::string> texts[] = {
        {"utf8-to-utf16", "\x00\x02"s + "h\xC3\xA9llo w\xC3\xB6rld \xE2\x9C\x93 \xF0\x9D\x84\x9E"s + '\0'},
        {"detect-latin1", "\xF0\x00"s + "caf\xE9 cr\xE8me"s + '\0'},
        {"detect-shift-jis", "\xF0\x00"s + "\x82\xA0\x82\xA2\x82\xA4 ok"s + '\0'},
        {"utf16-to-cp1252", "\x02\x07"s + Utf16Le(u"\u20AC caf\u00E9 \xD800 end")},
        {"sjis-to-utf8", "\x05\x00"s + "\x82\xA0\x82\xA2"s},
        {"cp1255-reversed", "\x02\x08"s + Utf16Le(u"\u05D0\u05D1\u05D2")},
        {"own-names", "\x17\x17\x05"
                      "cp850"
                      "\x08"
                      "UTF-16LE"s +
                          "text"},
        {"overlong-and-six-byte", "\x00\x02"s + "\xC0\x80\xE0\x80\xAF\xED\xA0\x80\xFC\x84\x80\x80\x80\x80"s},
    };
    for (const auto& [name, bytes] : texts)
        Seed("fuzz_charset", name, bytes);
}

void MtllibSeeds() {
    // The continued-keyword entry contains a NUL and needs the s suffix to keep its tail; it
    // breaks the keyword itself with a backslash and line break. The last entry ends right after a
    // backslash, with nothing left to continue.
    const std::pair<const char*, std::string> texts[] = {
        {"colon", "mtllib: scene.mtl\nv 0 0 0\n"},
        {"colons-and-blanks", "mtllib \t:: :b.mtl\r\nusemtl x\n"},
        {"continued-keyword", "mtl\\\nlib:\\\r\n:x.mtl\f mtllib:y\0mtllib:z"s},
        {"longer-keyword", "mtllibs: no.mtl\nmtllib\n:no\n"},
        {"backslash-at-end", "mtllib:\\"},
    };
    for (const auto& [name, bytes] : texts)
        Seed("fuzz_obj_mtllib", name, bytes);
    Seed("fuzz_obj_header", "comments", "# one\n# two\r\n\r\nv 0 0 0\n");
    Seed("fuzz_obj_header", "no-header", "newmtl red\nKd 1 0 0\n");
}

void HeaderSeeds() {
    // The generator's value contains escaped quotes, so the first quote character after the
    // opening one is not its end.
    Seed("fuzz_gltf_generator", "small",
         "{\n  \"asset\" : {\"version\":\"2.0\", \"generator\" : \"Lib \\\"x\\\" 1\"},\"scene\":0}");
    const std::string json = "{\"asset\":{\"generator\":\"x\",\"version\":\"2.0\"}}";
    const std::string bin = Pattern(6);
    // The JSON chunk is 43 bytes long, not a multiple of 4, and the BIN chunk declares 8 bytes
    // while only 6 follow. The target requires every chunk length to be a multiple of 4 after the
    // rewrite.
    std::string glb = "glTF"s + LittleBytes(2, 4) + LittleBytes(0, 4) + LittleBytes(json.size(), 4) + "JSON" +
                      json + LittleBytes(8, 4) + "BIN"s + '\0' + bin;
    // The total at offset 8 is known only once the file is assembled: 12 + 8 + 43 + 8 + 6 = 77
    // bytes.
    glb.replace(8, 4, LittleBytes(glb.size(), 4));
    Seed("fuzz_glb", "short-bin", glb);
    // The creator appears twice, once inside the header extension and once at the top level.
    Seed("fuzz_fbx_text", "small",
         "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
         "\tCreator: \"Lib 1\"\n}\nCreator: \"Lib 1\"\n");

    // A binary FBX 7500 file: FBXHeaderExtension { Creator "Lib" }, Creator "Lib", closed lists left out.
    auto node = [](const std::string& name, std::uint64_t count, const std::string& properties,
                   const std::string& children, std::size_t at) {
        // End offsets count from the start of the file, so at must be the node's true position.
        // The 25 bytes are three 8-byte numbers and the one-byte name length.
        const std::size_t end = at + 25 + name.size() + properties.size() + children.size();
        return LittleBytes(end, 8) + LittleBytes(count, 8) + LittleBytes(properties.size(), 8) +
               static_cast<char>(name.size()) + name + properties + children;
    };
    const std::string creator_property = "S"s + LittleBytes(3, 4) + "Lib";
    std::string file = "Kaydara FBX Binary  \0\x1A\0"s + LittleBytes(7500, 4);
    const std::size_t extension_at = file.size();
    // The child's position must be known before its parent is written: the file header ends at 27,
    // and the parent's 25-byte head and 18-letter name put the child at 70. Both nodes then end at
    // 110.
    const std::string inner = node("Creator", 1, creator_property, "", extension_at + 25 + 18);
    file += node("FBXHeaderExtension", 0, "", inner, extension_at);
    file += node("Creator", 1, creator_property, "", file.size());
    // Three kinds of property: a 4-byte integer, an 8-byte double and an integer array. The array
    // gives its element count, 0 for uncompressed, its 4 data bytes and then the single element 9.
    file += node("Numbers", 3,
                 "I"s + LittleBytes(7, 4) + "D" + std::string(8, '\x01') + "i" + LittleBytes(1, 4) +
                     LittleBytes(0, 4) + LittleBytes(4, 4) + LittleBytes(9, 4),
                 "", file.size());
    // An all-zero node head closes the top-level list.
    file += std::string(25, '\0');
    file += Pattern(16);
    // Pads with 1 to 16 bytes; a size that is already a multiple of 16 gets a full block. Here 254
    // bytes become 256.
    file += std::string(16 - file.size() % 16, '\0');
    // The closing part is 4 + 4 + 120 + 16 = 144 bytes, the stretch the target expects to survive
    // unchanged. As 144 is a multiple of 16, the file stays in whole blocks, 400 bytes in all.
    file += LittleBytes(0, 4) + LittleBytes(7500, 4) + std::string(120, '\0') + Pattern(16);
    Seed("fuzz_fbx_binary", "small", file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];
    // Failures inside Assimp are only reported on stderr: the other seeds are still written and
    // the exit code stays 0.
    ExportedSeeds();
    ProbeSeeds();
    DdsSeeds();
    ImageSeeds();
    MessageSeeds();
    CharsetSeeds();
    MtllibSeeds();
    HeaderSeeds();
    return 0;
}
