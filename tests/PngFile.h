// Writes 32-bit top-down BGRA pixels as a PNG file, so that a test's picture
// can be looked at.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Builds the whole file in memory before opening it, so a failed compression leaves no file
// behind. bgra must hold width * height pixels; their alpha is dropped.
inline bool SavePng(const char* path, int width, int height, const uint32_t* bgra)
{
    std::vector<unsigned char> raw;
    // Each row takes a filter byte plus three bytes per pixel: 2 x 2 pixels need 2 * 7 = 14 bytes.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = bgra[static_cast<size_t>(y) * width + x];
            // A pixel reads as 0xAARRGGBB, so 0x00FF8040 is stored as FF, 80, 40.
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    // Worst-case size; compress replaces it with the real one.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string file("\x89PNG\r\n\x1a\n", 8);
    // PNG numbers are big-endian: 640 becomes 00 00 02 80.
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    // The length counts the data alone, while the CRC covers type and data.
    auto chunk = [&](const char* type, const unsigned char* data, size_t size) {
        put32(file, static_cast<uint32_t>(size));
        std::string body(type, 4);
        body.append(reinterpret_cast<const char*>(data), size);
        file += body;
        put32(file, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk("IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
    chunk("IDAT", packed.data(), packed.size());
    chunk("IEND", nullptr, 0);

    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}
