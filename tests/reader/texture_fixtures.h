// Fixtures of the material and texture tests: tiny images, hand-built scenes, a kernel-checking fixture.
#pragma once

#include "kernel/jx_kernel_testing.h"
#include "tests/support/image_files.h"
#include "tests/support/kernel_test.h"
#include "tests/support/message_support.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A 4 x 4 DDS file with one DXT1 block.
[[nodiscard]] std::string Dxt1DdsFile();
// The RGBA pixels of an image file through the module's decoder; empty when it refuses the file.
[[nodiscard]] std::vector<std::uint8_t> DecodedPixels(std::string_view file);

[[nodiscard]] std::string ReadFileBytes(const std::string& path);

// An aiScene that the test fills; Assimp's destructor frees what is handed over.
class TTestScene {
public:
    TTestScene() : scene_(std::make_unique<aiScene>()) {}
    [[nodiscard]] const aiScene& Scene() const { return *scene_; }
    // Returns the material, owned by the scene.
    aiMaterial& AddMaterial();
    // A compressed texture: the file bytes, its format hint and its stored file name.
    void AddCompressedTexture(std::string_view bytes, const char* hint, const char* file_name);
    // Raw texels of width x height.
    void AddRawTexture(unsigned width, unsigned height, const std::vector<aiTexel>& texels);

private:
    void AddTexture(aiTexture* texture);
    std::unique_ptr<aiScene> scene_;
};

// Sets the texture of type and index 0 to path.
void SetTexture(aiMaterial& material, aiTextureType type, const char* path);

// Resets the kernel stand-in before and after each test, checks that no kernel object or block outlives
// the test, and gives a model folder.
class TTextureTest : public KernelTest {
protected:
    // The model folder with its trailing separator.
    [[nodiscard]] std::string ModelDirectory() const { return folder_.Path() + "/"; }
    // Writes bytes to the model folder's file name (sub-folders are made), and returns its path.
    std::string WriteModelFile(const std::string& name, std::string_view bytes) const;

    TScratchDirectory folder_;
};
