// Loading speed of schedule files under Wine: a typical day of one channel,
// and files of 2 and 20 MB of text, through the whole path of the guide
// (read the cached file, unpack it, index it, walk it into programmes). The
// time should grow with the size of the text, no faster. Built with the
// Windows build; run from the repository root:
//   bash scripts/build.sh --windows-only && (source scripts/wine-env.sh && wine build/bench/schedule_bench.exe)
#include <zlib.h>

#include <cstdio>
#include <string>

#include "framework/MessageBox.h"
#include "framework/Win.h"
#include "guide/Globals.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "xml/XmlDoc.h"

namespace {

// Back-to-back programmes with every field the reader takes, on a day to come.
std::string ScheduleText(size_t size)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n";
    for (int i = 0; out.size() < size; ++i) {
        char line[768];
        snprintf(line, sizeof line,
                 "  <programme start=\"20401222%02d%02d00 +0100\" stop=\"20401222%02d%02d00 +0100\" channel=\"svt1.svt.se\">\n"
                 "    <title lang=\"sv\">Program %d &amp; v\xE4n</title>\n"
                 "    <desc lang=\"sv\">En beskrivning av avsnitt %d med n\xE5gra meningar om inneh\xE5llet.</desc>\n"
                 "    <category lang=\"sv\">Serie</category>\n"
                 "    <episode-num system=\"onscreen\">Avsnitt %d</episode-num>\n"
                 "  </programme>\n",
                 (i / 4) % 24, (i % 4) * 15, ((i + 1) / 4) % 24, ((i + 1) % 4) * 15, i, i, i);
        out += line;
    }
    return out + "</tv>\n";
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

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

int PrintMessage(HWND, const char* text, const char* caption, UINT)
{
    std::printf("message: %s: %s\n", caption, text);
    return IDOK;
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

}

int main()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    snprintf(folder, sizeof folder, "%sschedule-bench-%lu\\", temp, GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    g_programFolder = folder;
    CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
    g_now = CTime(2040, 12, 1, 0, 0, 0);
    SetMessageBoxHook(&PrintMessage);

    std::printf("%10s %10s %8s | %9s %9s %9s | %9s %8s\n", "text", "packed", "rows", "read+gz", "index", "walk",
                "total", "MB/s");
    const size_t sizes[] = {60u << 10, 2u << 20, 20u << 20};
    for (size_t size : sizes) {
        const std::string text = ScheduleText(size);
        const std::string packed = Gzip(text);
        const CString name = "svt1.svt.se_2040-12-22.xml.gz";
        const CString path = CachePath(g_programFolder, name);
        FILE* f = std::fopen(path, "wb");
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::fclose(f);

        // The whole load as the guide does it, then its first two steps alone.
        CGuide guide(nullptr, nullptr, nullptr);
        g_programFolder = folder;  // the guide takes the program's own
        LARGE_INTEGER start = Now();
        BOOL loaded = guide.LoadScheduleFile(name, FALSE);
        const double total = Seconds(start, Now());

        CString read;
        start = Now();
        ReadCachedFile(path, read, nullptr);
        LARGE_INTEGER afterRead = Now();
        CXmlDoc doc;
        doc.LoadText(read);
        LARGE_INTEGER afterIndex = Now();
        const double readTime = Seconds(start, afterRead);
        const double indexTime = Seconds(afterRead, afterIndex);

        if (!loaded) {
            std::printf("loading %zu bytes failed\n", text.size());
            return 1;
        }
        std::printf("%10zu %10zu %8d | %8.3fs %8.3fs %8.3fs | %8.3fs %8.1f\n", text.size(), packed.size(),
                    guide.programmes.GetSize(), readTime, indexTime, total - readTime - indexTime, total,
                    text.size() / total / 1e6);
        DeleteFileA(path);
    }
    RemoveDirectoryA(CacheFolder(g_programFolder));
    RemoveDirectoryA(folder);
    return 0;
}
