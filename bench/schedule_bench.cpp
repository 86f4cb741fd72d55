// Loading speed of schedule files under Wine: a typical day of one channel,
// and files of 2 and 20 MB of text, through the whole path of the guide
// (read the cached file, unpack it, convert it when it is UTF-8, index it,
// walk it into programmes). Each file comes in ISO-8859-1 and in UTF-8 with
// the same letters, which shows what the conversion costs. The time should
// grow with the size of the text, no faster. Built with the
// Windows build; run from the repository root:
//   bash scripts/build.sh --windows-only && (source scripts/wine-env.sh && wine build/bench/schedule_bench.exe)
#include <cstdio>
#include <string>

#include "bench/BenchListings.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/Win.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "xml/TextEncoding.h"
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

// The same document in UTF-8, declared so.
std::string Utf8Twin(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 16);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const size_t at = out.find("ISO-8859-1");
    return out.replace(at, 10, "UTF-8");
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

    std::printf("%-6s %10s %10s %8s | %10s %10s %10s %10s | %10s %8s\n", "", "text", "packed", "rows", "read+gz ms",
                "convert ms", "index ms", "walk ms", "total ms", "MB/s");
    const size_t sizes[] = {60u << 10, 2u << 20, 20u << 20};
    for (size_t size : sizes)
    for (bool utf8 : {false, true}) {
        const std::string text = utf8 ? Utf8Twin(ScheduleText(size)) : ScheduleText(size);
        const std::string packed = bench::Gzip(text);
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
        const CString converted = DocumentToWindows1252(read);
        LARGE_INTEGER afterConvert = Now();
        CXmlDoc doc;
        doc.LoadText(converted);
        LARGE_INTEGER afterIndex = Now();
        const double readTime = Seconds(start, afterRead);
        const double convertTime = Seconds(afterRead, afterConvert);
        const double indexTime = Seconds(afterConvert, afterIndex);

        if (!loaded) {
            std::printf("loading %zu bytes failed\n", text.size());
            return 1;
        }
        std::printf("%-6s %10zu %10zu %8d | %10.3f %10.3f %10.3f %10.3f | %10.3f %8.1f\n", utf8 ? "UTF-8" : "Latin1",
                    text.size(), packed.size(), guide.programmes.GetSize(), readTime * 1e3, convertTime * 1e3,
                    indexTime * 1e3, (total - readTime - convertTime - indexTime) * 1e3, total * 1e3,
                    text.size() / total / 1e6);
        DeleteFileA(path);
    }
    RemoveDirectoryA(CacheFolder(g_programFolder));
    RemoveDirectoryA(folder);
    return 0;
}
