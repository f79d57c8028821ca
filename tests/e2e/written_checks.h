// Checks of written files shared by the end-to-end tests: a picture decodes, a glTF file passes the
// validator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether the bytes decode as a picture of at least one pixel, with the module's decoder.
[[nodiscard]] bool Decodes(const std::uint8_t* bytes, std::size_t count);

// Runs the validator's node script (tests/e2e/gltf_validate.js) on a .gltf or .glb file: its output, and
// whether it found no error. The buffers and images the file names are read beside it, their URIs decoded.
[[nodiscard]] bool Validate(const std::string& path, std::string& output);
