// SPDX-License-Identifier: MIT
// Pixel buffers (0x00RRGGBB) to and from PNG files, for the image tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kresl5::ui::test {

bool writePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height);
bool readPng(const std::string& path, std::vector<uint32_t>& pixels, int32_t& width,
             int32_t& height);

} // namespace kresl5::ui::test
