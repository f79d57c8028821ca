// Fixtures of the material and texture tests: tiny images, hand-built scenes, a kernel-checking fixture.
#include "tests/reader/texture_fixtures.h"

#include "base/image_decode.h"
#include "tests/support/dds_builder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string Dxt1DdsFile() {
    // Four by four pixels are exactly one DXT1 block, the smallest image without padding.
    DdsSpec spec{4, 4};
    spec.pfFlags = 0x4; // four-cc
    std::memcpy(spec.fourcc, "DXT1", 4);
    const uint8_t index[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    // The first end colour is the larger number, which selects the mode with four opaque colours:
    // red, blue and two blends. Each row uses all four.
    auto block = Dxt1Block(0xF800, 0x001F, index);
    std::vector<uint8_t> file = MakeDds(spec, block);
    return std::string(file.begin(), file.end());
}

// A file that cannot be decoded gives an empty vector. Otherwise the pixels are copied, four bytes
// each, before the decoder's buffer is freed.
std::vector<std::uint8_t> DecodedPixels(std::string_view file) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(reinterpret_cast<const std::uint8_t*>(file.data()),
                          static_cast<std::uint32_t>(file.size()), &width, &height, &pixels) != kImageDecoded)
        return {};
    std::vector<std::uint8_t> result(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    std::free(pixels);
    return result;
}

// Binary mode keeps line endings unchanged. A file that cannot be opened gives an empty string,
// not an error.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Grows the array by one with new[], as the scene's destructor releases it with delete[]. Only
// pointers move, so references returned earlier stay valid.
aiMaterial& TTestScene::AddMaterial() {
    auto** materials = new aiMaterial*[scene_->mNumMaterials + 1];
    for (unsigned i = 0; i < scene_->mNumMaterials; ++i)
        materials[i] = scene_->mMaterials[i];
    materials[scene_->mNumMaterials] = new aiMaterial();
    delete[] scene_->mMaterials;
    scene_->mMaterials = materials;
    return *materials[scene_->mNumMaterials++];
}

// The scene takes ownership of the texture and deletes it with the rest.
void TTestScene::AddTexture(aiTexture* texture) {
    auto** textures = new aiTexture*[scene_->mNumTextures + 1];
    for (unsigned i = 0; i < scene_->mNumTextures; ++i)
        textures[i] = scene_->mTextures[i];
    textures[scene_->mNumTextures++] = texture;
    delete[] scene_->mTextures;
    scene_->mTextures = textures;
}

void TTestScene::AddCompressedTexture(std::string_view bytes, const char* hint, const char* file_name) {
    auto* texture = new aiTexture();
    texture->mWidth = static_cast<unsigned>(bytes.size());
    // Height 0 tells Assimp's users that the data is a compressed file and the width its size in
    // bytes.
    texture->mHeight = 0;
    // Assimp keeps a compressed file in an aiTexel array too.
    texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
    // The array is rounded up to whole texels of four bytes: 10 bytes need 3.
    std::memcpy(texture->pcData, bytes.data(), bytes.size());
    std::strncpy(texture->achFormatHint, hint, sizeof(texture->achFormatHint) - 1);
    texture->mFilename.Set(file_name);
    AddTexture(texture);
}

// The width times the height must equal the number of texels; this is not checked.
void TTestScene::AddRawTexture(unsigned width, unsigned height, const std::vector<aiTexel>& texels) {
    auto* texture = new aiTexture();
    texture->mWidth = width;
    texture->mHeight = height;
    texture->pcData = new aiTexel[texels.size()];
    std::copy(texels.begin(), texels.end(), texture->pcData);
    AddTexture(texture);
}

void SetTexture(aiMaterial& material, aiTextureType type, const char* path) {
    aiString text(path);
    // A failure returns from this helper only.
    ASSERT_EQ(material.AddProperty(&text, AI_MATKEY_TEXTURE(type, 0)), AI_SUCCESS);
}

std::string TTextureTest::WriteModelFile(const std::string& name, std::string_view bytes) const {
    std::string path = folder_.Sub(name);
    // Lets the name contain subfolders; existing ones are accepted.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, bytes);
    return path;
}
