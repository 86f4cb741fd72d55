// The floor for a rebuild of the guide: the 180 benchmark files read from
// disk, unpacked by zlib and walked by pugixml into records, natively. With
// --write it first writes the files to the folder (for tv_cat and this run).
// Built and run by bench/run.sh, or by hand from the repository root:
//   g++ -std=c++17 -O2 -I. bench/rebuild_floor.cpp -lpugixml -lz -o /tmp/rebuild_floor
//   taskset -c 2 /tmp/rebuild_floor --write /tmp/bench-listings
#include "bench/BenchListings.h"
#include "bench/PugiWalk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        out.append(block, n);
    std::fclose(f);
    return out;
}

std::string Gunzip(const std::string& packed)
{
    z_stream s{};
    inflateInit2(&s, 16 + MAX_WBITS);
    std::string out(std::max<size_t>(packed.size() * 4, 4096), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    s.avail_in = static_cast<uInt>(packed.size());
    size_t length = 0;
    for (;;) {
        if (length == out.size())
            out.resize(out.size() * 2);
        s.next_out = reinterpret_cast<Bytef*>(&out[length]);
        s.avail_out = static_cast<uInt>(out.size() - length);
        const int err = inflate(&s, Z_NO_FLUSH);
        length = out.size() - s.avail_out;
        if (err != Z_OK)
            break;
    }
    inflateEnd(&s);
    out.resize(length);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return std::printf("usage: rebuild_floor [--write] FOLDER\n"), 2;
    const bool write = argc > 2 && std::strcmp(argv[1], "--write") == 0;
    const std::string folder = argv[argc - 1];
    std::vector<std::string> paths;
    for (int day = 0; day < bench::kDays; ++day) {
        for (int channel = 0; channel < bench::kChannels; ++channel) {
            paths.push_back(folder + "/" + bench::FileName(channel, day));
            if (!write)
                continue;
            const std::string packed = bench::Gzip(bench::DayText(channel, day));
            FILE* f = std::fopen(paths.back().c_str(), "wb");
            if (!f)
                return std::printf("cannot write %s\n", paths.back().c_str()), 1;
            std::fwrite(packed.data(), 1, packed.size(), f);
            std::fclose(f);
        }
    }

    double best = 1e30;
    size_t records = 0;
    for (int round = 0; round < 10; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<bench::Record> out;
        for (const std::string& path : paths) {
            const std::string text = Gunzip(ReadFile(path));
            pugi::xml_document doc;
            if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
                return std::printf("cannot parse %s\n", path.c_str()), 1;
            bench::WalkPugi(doc, out);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        records = out.size();
    }
    std::printf("Native floor (read, zlib, pugixml %d, walk) over %zu files, %zu programmes: best of 10 %.4f s\n",
                PUGIXML_VERSION, paths.size(), records, best);
    std::printf("RESULT floor_s=%.4f\n", best);
    return 0;
}
