// libFuzzer entry for CGzipReader. Build and run natively from the repository root:
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/gzip_fuzz.cpp \
//       listings/GzipReader.cpp -lz -o /tmp/gzip_fuzz && /tmp/gzip_fuzz -max_total_time=60 CORPUS_DIR
#include "listings/GzipReader.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    // Checking without the text comes to the same verdict.
    CGzipReader checked(bytes, static_cast<int>(size));
    if (checked.CheckWhole() != reader.whole || checked.failed != reader.failed || (reader.whole && reader.failed))
        std::abort();
    return 0;
}
