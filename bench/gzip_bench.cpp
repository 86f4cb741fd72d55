// Decoding speed of CGzipReader on generated XMLTV-like schedule text.
// Build and run natively from the repository root:
//   g++ -std=c++17 -O2 -I. bench/gzip_bench.cpp listings/GzipReader.cpp -lz -o /tmp/gzip_bench && /tmp/gzip_bench
#include "listings/GzipReader.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <zlib.h>

namespace {

std::string XmltvText(size_t size)
{
    static const char* const titles[] = {"Rapport", "Sm\xE5" "landsnytt", "V\xE4" "dret", "Fotboll", "Filmklubben"};
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n";
    unsigned r = 1;
    for (int i = 0; out.size() < size; i++) {
        r = r * 1103515245u + 12345u;
        char line[512];
        snprintf(line, sizeof line,
                 "  <programme start=\"20240322%02d%02d00 +0100\" channel=\"svt%u.svt.se\">\n"
                 "    <title lang=\"sv\">%s</title>\n"
                 "    <desc lang=\"sv\">Avsnitt %u. Ett program om %u saker.</desc>\n"
                 "  </programme>\n",
                 (i / 4) % 24, (i * 15) % 60, 1 + r % 4, titles[(r >> 8) % 5], (r >> 4) % 300, r % 100000);
        out += line;
    }
    out += "</tv>\n";
    return out;
}

std::string Gzip(const std::string& text)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(text.size())) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace

int main()
{
    // A typical schedule file, a large channel list and a 20 MB file.
    const size_t sizes[] = {200u << 10, 2u << 20, 20u << 20};
    for (size_t size : sizes) {
        const std::string text = XmltvText(size);
        const std::string packed = Gzip(text);
        const int runs = size < (1u << 20) ? 50 : (size < (8u << 20) ? 5 : 1);
        double best = 1e30;
        for (int run = 0; run < runs; run++) {
            const auto start = std::chrono::steady_clock::now();
            CGzipReader reader(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
            reader.Decode();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (reader.length != static_cast<int>(text.size()) || text.compare(0, text.size(), reader.data, text.size()) != 0) {
                std::printf("decoded text differs for %zu bytes\n", text.size());
                return 1;
            }
            if (took.count() < best)
                best = took.count();
        }
        std::printf("%9zu bytes of text (%8zu packed): %8.3f ms, %8.1f MB/s of text\n", text.size(), packed.size(),
                    best * 1e3, text.size() / best / 1e6);
    }
    return 0;
}
