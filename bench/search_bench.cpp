// The search over a cache of schedule files, in process under Wine: the
// first search (every file read), then a word typed a letter at a time (each
// letter a search over what is kept), in titles and in all three fields; and
// what is kept against the unpacked size of the files' texts; over a cache
// that the sample-listings maker wrote, and over the guide benchmarks'
// listings. bench/search.sh makes the first and runs it:
//   bash bench/search.sh
#include "framework/Win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchListings.h"
#include "framework/FileException.h"
#include "guide/GuideSearch.h"
#include "listings/CachedFile.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS m = {};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
    return m.PagefileUsage;
}

int Run(const CString& cache)
{
    // The channels of the files, and their unpacked texts' size.
    std::vector<CString> channels;
    size_t files = 0, unpacked = 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(cache + "\\*.xml.gz", &found);
    if (find == INVALID_HANDLE_VALUE)
        return std::printf("no schedule files in %s\n", cache.c_str()), 1;
    do {
        const std::string name = found.cFileName;
        const size_t underscore = name.rfind('_');
        if (underscore == std::string::npos)
            continue;
        const CString id = name.substr(0, underscore);
        if (std::find(channels.begin(), channels.end(), id) == channels.end())
            channels.push_back(id);
        CString text;
        if (ReadCachedFileQuietly(cache + "\\" + found.cFileName, text, nullptr) == CachedFileRead::ok) {
            unpacked += static_cast<size_t>(text.GetLength());
            ++files;
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);

    // Everything is still to come: the searches find as much as they can.
    const CTime now(0);
    const char* const word = "allsvenskan";
    const struct {
        const char* name;
        int fields;
    } runs[] = {{"titles", SF_TITLE}, {"titles, descriptions and categories", SF_TITLE | SF_DESC | SF_CATEGORY}};

    std::printf("%zu files of %zu channels, %.1f MB of text unpacked\n", files, channels.size(),
                static_cast<double>(unpacked) / 1e6);
    for (const auto& run : runs) {
        const size_t before = PrivateBytes();
        CGuideSearch search;
        LARGE_INTEGER t0 = Now();
        size_t hits = search.Search(cache, channels, "nyheter", run.fields, now).size();
        const double first = Milliseconds(t0, Now());
        const size_t grown = PrivateBytes() - before;
        std::printf("\n%s: %zu programmes kept\n", run.name, search.KeptProgrammes());
        std::printf("  first search (%d files read): %.1f ms, %zu found\n", search.FilesRead(), first, hits);
        double worst = 0, total = 0;
        std::string typed;
        for (const char* c = word; *c; ++c) {
            typed += *c;
            t0 = Now();
            hits = search.Search(cache, channels, typed.c_str(), run.fields, now).size();
            const double ms = Milliseconds(t0, Now());
            worst = std::max(worst, ms);
            total += ms;
            if (search.FilesRead() != 0)
                std::printf("  \"%s\" read %d files again\n", typed.c_str(), search.FilesRead());
        }
        std::printf("  \"%s\" typed a letter at a time: %.2f ms a letter on average, %.2f ms at most, %zu found\n",
                    word, total / static_cast<double>(std::char_traits<char>::length(word)), worst, hits);
        std::printf("  kept: %.2f MB, %.0f%% of the unpacked texts; the process grew by %.2f MB\n",
                    static_cast<double>(search.KeptBytes()) / 1e6,
                    100.0 * static_cast<double>(search.KeptBytes()) / static_cast<double>(unpacked),
                    static_cast<double>(grown) / 1e6);
        std::printf("RESULT %s first_ms=%.1f keystroke_max_ms=%.2f kept_share=%.2f\n",
                    run.fields == SF_TITLE ? "title" : "all", first, worst,
                    static_cast<double>(search.KeptBytes()) / static_cast<double>(unpacked));
    }
    return 0;
}

// The benchmark listings of the guide's benchmarks, packed into a folder of their own.
CString WriteBenchListings()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    CString folder;
    folder.Format("%ssearch-bench-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryA(folder, nullptr);
    for (int channel = 0; channel < bench::kChannels; ++channel) {
        for (int day = 0; day < bench::kDays; ++day) {
            const std::string packed = bench::Gzip(bench::DayText(channel, day));
            FILE* f = std::fopen(folder + "\\" + bench::FileName(channel, day).c_str(), "wb");
            if (!f)
                continue;
            std::fwrite(packed.data(), 1, packed.size(), f);
            std::fclose(f);
        }
    }
    return folder;
}

void RemoveFolder(const CString& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(folder + "\\*.xml.gz", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA(folder + "\\" + found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder);
}

}  // namespace

// With a folder: its files (bench/search.sh gives the sample-listings maker's);
// then the guide benchmarks' own listings.
int main(int argc, char** argv)
{
    int failed = 0;
    if (argc >= 2) {
        std::printf("== The cache in %s ==\n", argv[1]);
        failed |= Run(argv[1]);
        std::printf("\n");
    }
    std::printf("== The guide benchmarks' listings (bench/BenchListings.h) ==\n");
    const CString folder = WriteBenchListings();
    failed |= Run(folder);
    RemoveFolder(folder);
    return failed;
}
