// libFuzzer entry for CGzipReader: any bytes decode to a text that ends in a
// NUL inside its block; checking without the text comes to the same verdict;
// and where zlib itself reads the input as whole gzip members with nothing
// after them, the text up to its first NUL is zlib's. scripts/build.sh builds
// it into build-fuzz/, whose ctest runs it; or by hand from the repository root:
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/gzip_fuzz.cpp \
//       listings/GzipReader.cpp -lz -o /tmp/gzip_fuzz && /tmp/gzip_fuzz -max_total_time=60 tests/fuzz/corpus/gzip
#include "listings/GzipReader.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

namespace {

// zlib's text of the input read as one or more gzip members that fill it
// exactly; false when zlib finds anything else (a bad header, CRC or size, a
// cut member, bytes after the last member).
bool ZlibText(const std::uint8_t* bytes, std::size_t size, std::string& text)
{
    if (size == 0)
        return false;
    z_stream s{};
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK)
        return false;
    s.next_in = const_cast<Bytef*>(bytes);
    s.avail_in = static_cast<uInt>(size);
    unsigned char block[16384];
    bool whole = false;
    for (;;) {
        s.next_out = block;
        s.avail_out = sizeof block;
        const int err = inflate(&s, Z_NO_FLUSH);
        text.append(reinterpret_cast<const char*>(block), sizeof block - s.avail_out);
        if (err == Z_STREAM_END) {
            if (s.avail_in == 0) {
                whole = true;
                break;
            }
            inflateReset(&s);  // another member follows
            continue;
        }
        if (err != Z_OK || text.size() > (64u << 20))
            break;
    }
    inflateEnd(&s);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > INT_MAX)
        return 0;
    CGzipReader reader(bytes, static_cast<int>(size));
    reader.Decode();
    // Every decode of real input ends with a terminated text inside its block.
    if (reader.data == nullptr || reader.length < 0 || reader.length > reader.capacity ||
        reader.capacity % 1024 != 0 || reader.data[reader.length] != 0)
        std::abort();
    // Kept in a string of the caller's (which checks only the CRCs that can
    // change the text), the text and the failed verdict are the same.
    std::string kept;
    CGzipReader into(bytes, static_cast<int>(size));
    into.Decode(kept);
    if (kept.size() != static_cast<std::size_t>(reader.length) || into.failed != reader.failed || into.whole ||
        std::memcmp(kept.data(), reader.data, kept.size()) != 0)
        std::abort();
    // Checking without the text comes to the same verdict.
    CGzipReader checked(bytes, static_cast<int>(size));
    if (checked.CheckWhole() != reader.whole || checked.failed != reader.failed || (reader.whole && reader.failed))
        std::abort();

    std::string expected;
    if (ZlibText(bytes, size, expected)) {
        // What the program reads is the text up to its first NUL.
        const std::size_t nul = expected.find('\0');
        if (nul != std::string::npos)
            expected.resize(nul);
        if (!reader.whole || std::strlen(reader.data) != expected.size() ||
            std::memcmp(reader.data, expected.data(), expected.size()) != 0)
            std::abort();
    }
    return 0;
}
