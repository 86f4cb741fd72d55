// Indexing and walking speed of CXmlDoc on generated schedule files, the size
// of its index, and the speed of building a settings file record by record.
// Build and run natively from the repository root:
//   g++ -std=c++17 -O2 -I. bench/xml_bench.cpp xml/XmlDoc.cpp xml/TextEncoding.cpp xml/BestFit1252.cpp \
//       framework/String.cpp -o /tmp/xml_bench && /tmp/xml_bench
#include "xml/XmlDoc.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// One channel's day: back-to-back programmes with the fields the guide reads.
std::string ScheduleText(int programmes)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n"
                      "  <channel id=\"svt1.svt.se\"><display-name>SVT1</display-name></channel>\n";
    for (int i = 0; i < programmes; ++i) {
        char line[768];
        snprintf(line, sizeof line,
                 "  <programme start=\"20261222%02d%02d00 +0100\" stop=\"20261222%02d%02d00 +0100\" channel=\"svt1.svt.se\">\n"
                 "    <title lang=\"sv\">Program %d &amp; v\xE4n</title>\n"
                 "    <desc lang=\"sv\">En beskrivning av avsnitt %d med n\xE5gra meningar om inneh\xE5llet.</desc>\n"
                 "    <category lang=\"sv\">Serie</category><category lang=\"en\">Series</category>\n"
                 "    <episode-num system=\"xmltv_ns\">1.%d.0/1</episode-num>\n"
                 "    <episode-num system=\"onscreen\">Avsnitt %d</episode-num>\n"
                 "  </programme>\n",
                 (i / 4) % 24, (i % 4) * 15, ((i + 1) / 4) % 24, ((i + 1) % 4) * 15, i, i, i, i);
        out += line;
    }
    return out + "</tv>\n";
}

// What the schedule reader does with each programme.
size_t Walk(CXmlDoc& doc)
{
    size_t bytes = 0;
    while (doc.FindNextChild("programme")) {
        doc.EnterChild();
        bytes += doc.GetAttribute("start").GetLength() + doc.GetAttribute("stop").GetLength();
        if (doc.FindNextChild("title"))
            bytes += doc.GetChildText().GetLength();
        if (doc.FindNextChild("desc"))
            bytes += doc.GetChildText().GetLength();
        while (doc.FindNextChild("episode-num")) {
            doc.EnterChild();
            bytes += doc.GetAttribute("system").GetLength();
            doc.LeaveToParent();
        }
        doc.RewindChildren();
        while (doc.FindNextChild("category")) {
            doc.EnterChild();
            bytes += doc.GetElementText().GetLength();
            doc.LeaveToParent();
        }
        doc.LeaveToParent();
    }
    return bytes;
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
    std::printf("%10s %12s %12s %12s\n", "text", "load MB/s", "walk MB/s", "first index");
    for (int programmes : {96, 1000, 10000}) {
        const std::string text = ScheduleText(programmes);
        const int rounds = programmes < 1000 ? 2000 : (programmes < 10000 ? 200 : 20);
        CXmlDoc doc;
        double load = 0, walk = 0;
        size_t sink = 0;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            if (!doc.LoadText(text.c_str()))
                return std::printf("parse failed: %s\n", doc.GetParseError().c_str()), 1;
            auto t1 = std::chrono::steady_clock::now();
            sink += Walk(doc);
            auto t2 = std::chrono::steady_clock::now();
            load += std::chrono::duration<double>(t1 - t0).count();
            walk += std::chrono::duration<double>(t2 - t1).count();
        }
        const double mb = static_cast<double>(text.size()) * rounds / 1e6;
        // The index is first sized to length / 64 + 8 entries of 32 bytes.
        const size_t index = (text.size() / 64 + 8) * sizeof(XmlElementSpan);
        std::printf("%9zuK %12.1f %12.1f %12zu%s\n", text.size() / 1024, mb / load, mb / walk, index,
                    sink ? "" : " ");
    }

    std::printf("\n%10s %12s %12s\n", "records", "built MB/s", "records/s");
    for (int records : {20, 1000, 20000}) {
        const int rounds = records < 1000 ? 5000 : (records < 20000 ? 100 : 5);
        size_t bytes = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            bytes += BuildSettings(records);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%10d %12.1f %12.0f\n", records, static_cast<double>(bytes) / 1e6 / seconds,
                    static_cast<double>(records) * rounds / seconds);
    }
    return 0;
}
