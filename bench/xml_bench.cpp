// Indexing and walking speed of CXmlDoc against pugixml on the benchmark
// listings: each of the 180 day files, and the 7 MB of all of them in one
// document, loaded and walked as the schedule reader walks them, by both
// readers, which must take the same records out. Then the speed of building
// a settings file record by record. Built and run by bench/run.sh, or by hand
// natively from the repository root (pin it to one core for steady figures):
//   g++ -std=c++17 -O2 -I. bench/xml_bench.cpp xml/*.cpp framework/String.cpp -lpugixml -lz -o /tmp/xml_bench
//   taskset -c 2 /tmp/xml_bench
#include "bench/BenchListings.h"
#include "xml/XmlDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PugiWalk.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the schedule reader does with each programme, into records.
struct OurRecord {
    CString start, stop, channel, title, desc, episode;
    std::vector<CString> categories;
};

void WalkOurs(CXmlDoc& doc, std::vector<OurRecord>& out)
{
    while (doc.FindNextChild("programme")) {
        doc.EnterChild();
        OurRecord p;
        static const char* const names[] = {"start", "stop", "channel"};
        CString values[3];
        doc.GetAttributes(names, 3, values);
        p.start = std::move(values[0]);
        p.stop = std::move(values[1]);
        p.channel = std::move(values[2]);
        if (doc.FindNextChild("title"))
            p.title = doc.GetChildText();
        if (doc.FindNextChild("desc"))
            p.desc = doc.GetChildText();
        while (doc.FindNextChild("episode-num")) {
            doc.EnterChild();
            if (doc.GetAttribute("system") == "onscreen")
                p.episode = doc.GetElementText();
            doc.LeaveToParent();
        }
        doc.RewindChildren();
        while (doc.FindNextChild("category")) {
            doc.EnterChild();
            p.categories.push_back(doc.GetElementText());
            doc.LeaveToParent();
        }
        doc.LeaveToParent();
        out.push_back(std::move(p));
    }
}

bool Same(const std::vector<OurRecord>& ours, const std::vector<bench::Record>& theirs)
{
    if (ours.size() != theirs.size())
        return false;
    for (size_t i = 0; i < ours.size(); ++i) {
        bench::Record r{ours[i].start.str(), ours[i].stop.str(), ours[i].channel.str(), ours[i].title.str(),
                        ours[i].desc.str(), ours[i].episode.str(), {}};
        for (const CString& c : ours[i].categories)
            r.categories.push_back(c.str());
        if (!(r == theirs[i]))
            return false;
    }
    return true;
}

struct Times {
    double ours = 1e30, pugi = 1e30;
};

// Best of `rounds` loads and walks of one text by each reader.
Times Measure(const std::string& text, int rounds, bool& same)
{
    Times t;
    std::vector<OurRecord> ours;
    std::vector<bench::Record> theirs;
    for (int r = 0; r < rounds; ++r) {
        ours.clear();
        theirs.clear();
        const auto t0 = Clock::now();
        {
            CXmlDoc doc;
            if (!doc.LoadText(text.c_str()))
                std::printf("parse failed: %s\n", doc.GetParseError().c_str());
            WalkOurs(doc, ours);
        }
        const auto t1 = Clock::now();
        {
            pugi::xml_document doc;
            doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
            bench::WalkPugi(doc, theirs);
        }
        const auto t2 = Clock::now();
        t.ours = std::min(t.ours, std::chrono::duration<double>(t1 - t0).count());
        t.pugi = std::min(t.pugi, std::chrono::duration<double>(t2 - t1).count());
    }
    same = Same(ours, theirs) && !ours.empty();
    return t;
}

// A settings file of `records` reminders, built as the guide builds it:
// AddChild, EnterChild, one SetAttribute per field, LeaveToParent.
size_t BuildSettings(int records)
{
    CXmlDoc doc;
    doc.AddElement("settings", nullptr);
    for (int i = 0; i < records; ++i) {
        doc.AddChild("reminder", nullptr);
        doc.EnterChild();
        doc.SetAttribute("start_time", "20050314200000");
        doc.SetAttribute("end_time", "20050314210000");
        doc.SetAttribute("channel", "Kanal 1");
        doc.SetAttribute("title", "Rapport & V\xE4" "der \"extra\"");
        doc.LeaveToParent();
    }
    return static_cast<size_t>(doc.GetText().GetLength());
}

}  // namespace

int main()
{
    std::vector<std::string> days;
    for (int day = 0; day < bench::kDays; ++day)
        for (int channel = 0; channel < bench::kChannels; ++channel)
            days.push_back(bench::DayText(channel, day));

    // Each day file alone: the ratio to pugixml over the files, and in sum.
    std::vector<double> ratios;
    double ours = 0, pugi = 0;
    size_t bytes = 0, smallest = SIZE_MAX, largest = 0;
    for (const std::string& text : days) {
        bool same = false;
        const Times t = Measure(text, 30, same);
        if (!same)
            return std::printf("the readers took different records from a day file\n"), 1;
        ratios.push_back(t.ours / t.pugi);
        ours += t.ours;
        pugi += t.pugi;
        bytes += text.size();
        smallest = std::min(smallest, text.size());
        largest = std::max(largest, text.size());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("XML load + schedule walk, CXmlDoc against pugixml %d (best of 30 runs each)\n", PUGIXML_VERSION);
    std::printf("  %zu day files of %zu-%zu KB: CXmlDoc %.2f ms, pugixml %.2f ms in all; ratio %.2fx in all,"
                " per file %.2f-%.2fx (median %.2fx)\n",
                days.size(), smallest / 1024, largest / 1024, ours * 1e3, pugi * 1e3, ours / pugi, ratios.front(),
                ratios.back(), ratios[ratios.size() / 2]);

    const std::string all = bench::AllInOne(days);
    bool same = false;
    const Times t = Measure(all, 5, same);
    if (!same)
        return std::printf("the readers took different records from the whole text\n"), 1;
    std::printf("  all in one document, %.1f MB: CXmlDoc %.1f ms (%.0f MB/s), pugixml %.1f ms (%.0f MB/s); ratio %.2fx\n",
                all.size() / 1e6, t.ours * 1e3, all.size() / t.ours / 1e6, t.pugi * 1e3, all.size() / t.pugi / 1e6,
                t.ours / t.pugi);

    std::printf("\nBuilding a settings file\n%10s %12s %12s\n", "records", "built MB/s", "records/s");
    for (int records : {20, 1000, 20000}) {
        const int rounds = records < 1000 ? 5000 : (records < 20000 ? 100 : 5);
        size_t built = 0;
        auto t0 = Clock::now();
        for (int r = 0; r < rounds; ++r)
            built += BuildSettings(records);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%10d %12.1f %12.0f\n", records, static_cast<double>(built) / 1e6 / seconds,
                    static_cast<double>(records) * rounds / seconds);
    }
    return 0;
}
