// Decoding speed of CGzipReader against zlib's own gzip decoding into a
// buffer that doubles, on the benchmark listings: each of the 180 day files,
// and texts of 0.5, 6 and 24 MB. Both must give the same text. Built and run
// by bench/run.sh, or by hand natively from the repository root (pinned to
// one core for steady figures):
//   g++ -std=c++17 -O2 -I. bench/gzip_bench.cpp listings/GzipReader.cpp -lz -o /tmp/gzip_bench
//   taskset -c 2 /tmp/gzip_bench
#include "bench/BenchListings.h"
#include "listings/GzipReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The reference: inflate with gzip framing into a block that doubles when
// full, ending in a NUL like the reader's text.
size_t ZlibDecode(const std::string& packed, char*& out)
{
    z_stream s{};
    inflateInit2(&s, 16 + MAX_WBITS);
    size_t capacity = 16 << 10, length = 0;
    out = static_cast<char*>(std::malloc(capacity + 1));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    s.avail_in = static_cast<uInt>(packed.size());
    for (;;) {
        if (length == capacity) {
            capacity *= 2;
            out = static_cast<char*>(std::realloc(out, capacity + 1));
        }
        s.next_out = reinterpret_cast<Bytef*>(out + length);
        s.avail_out = static_cast<uInt>(capacity - length);
        const int err = inflate(&s, Z_NO_FLUSH);
        length = capacity - s.avail_out;
        if (err != Z_OK)
            break;
    }
    inflateEnd(&s);
    out[length] = 0;
    return length;
}

struct Times {
    double ours = 1e30, zlib = 1e30;
};

Times Measure(const std::string& text, int rounds, bool& same)
{
    const std::string packed = bench::Gzip(text);
    Times t;
    same = true;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        CGzipReader reader(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
        reader.Decode();
        const auto t1 = Clock::now();
        char* reference = nullptr;
        const size_t length = ZlibDecode(packed, reference);
        const auto t2 = Clock::now();
        same = same && reader.length == static_cast<int>(text.size()) && length == text.size() &&
               std::memcmp(reader.data, text.data(), text.size()) == 0 && reader.data[reader.length] == 0 &&
               std::memcmp(reference, text.data(), text.size()) == 0;
        std::free(reference);
        t.ours = std::min(t.ours, std::chrono::duration<double>(t1 - t0).count());
        t.zlib = std::min(t.zlib, std::chrono::duration<double>(t2 - t1).count());
    }
    return t;
}

}  // namespace

int main()
{
    std::printf("Gzip decoding, CGzipReader against zlib %s inflating into a doubling buffer\n", zlibVersion());
    std::vector<std::string> days;
    std::vector<double> ratios;
    double ours = 0, zlib = 0;
    for (int day = 0; day < bench::kDays; ++day) {
        for (int channel = 0; channel < bench::kChannels; ++channel) {
            days.push_back(bench::DayText(channel, day));
            bool same = false;
            const Times t = Measure(days.back(), 30, same);
            if (!same)
                return std::printf("the texts differ for %s\n", bench::FileName(channel, day).c_str()), 1;
            ratios.push_back(t.ours / t.zlib);
            ours += t.ours;
            zlib += t.zlib;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %zu day files (best of 30 runs each): CGzipReader %.2f ms, zlib %.2f ms in all; ratio %.2fx in all,"
                " per file %.2f-%.2fx (median %.2fx)\n",
                days.size(), ours * 1e3, zlib * 1e3, ours / zlib, ratios.front(), ratios.back(),
                ratios[ratios.size() / 2]);

    const std::string all = bench::AllInOne(days);
    for (size_t size : {size_t(512) << 10, size_t(6) << 20, size_t(24) << 20}) {
        std::string text;
        while (text.size() < size)
            text += all;
        text.resize(size);
        bool same = false;
        const Times t = Measure(text, size < (1u << 20) ? 30 : 5, same);
        if (!same)
            return std::printf("the texts differ for %zu bytes\n", size), 1;
        std::printf("  %5.1f MB of text: CGzipReader %7.2f ms (%4.0f MB/s), zlib %7.2f ms (%4.0f MB/s); ratio %.2fx\n",
                    size / 1048576.0, t.ours * 1e3, size / t.ours / 1e6, t.zlib * 1e3, size / t.zlib / 1e6,
                    t.ours / t.zlib);
    }
    return 0;
}
