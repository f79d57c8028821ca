// Checks of written files shared by the end-to-end tests: a picture decodes.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the bytes decode as a picture of at least one pixel, with the module's decoder.
[[nodiscard]] bool Decodes(const std::uint8_t* bytes, std::size_t count);
