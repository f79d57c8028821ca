// Image files in memory for the tests, made by the tests' own stb_image_write apart from the module's (which
// writes PNG only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TImageKind { kPng, kBmp, kTga, kJpeg };

// A width x height image of the RGBA pixels as a whole file of that kind (JPEG drops the alpha); a test
// failure when stb refuses.
[[nodiscard]] std::string EncodeImage(TImageKind kind, int width, int height,
                                      const std::vector<std::uint8_t>& rgba);
// A 2 x 2 image of four distinct colours, opaque; seed changes them (and the bytes).
[[nodiscard]] std::string SmallImage(TImageKind kind, std::uint8_t seed = 0);
