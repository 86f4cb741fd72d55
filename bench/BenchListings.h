// The listings the benchmarks measure: 30 channels over 6 days with 60
// programmes a day, 180 day files of 25 to 57 KB of text (7 MB in all), in
// the shape the sample-listings maker writes, with the fields a real
// listings source adds (sub-titles, credits, several categories and episode
// numbers). The bytes depend only on the channel and day, so every benchmark
// and every build reads the same text. Portable: the native benchmarks and
// the one under Wine include it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace bench {

const int kChannels = 30;
const int kDays = 6;
// Tied to the 24-minute length in DayText: 60 * 24 = 1440 minutes fills the day exactly, and a
// larger count would run past midnight.
const int kProgrammesPerDay = 60;
// Day 0 of the files; the guide's "yesterday" when it runs on day 1.
const int kFirstYear = 2030, kFirstMonth = 12, kFirstDay = 20;

// Channels are numbered from 0 here but from 1 in the id, so channel 0 is "kanal01.tv.se". File
// names and the XML share this id.
inline std::string ChannelId(int channel)
{
    char id[32];
    std::snprintf(id, sizeof id, "kanal%02d.tv.se", channel + 1);
    return id;
}

// The format must take year, month and day as three ints, in that order. The day is simply added
// to the first one with no carry into the next month, so day must not go past 11, which is 31
// December.
inline std::string DayText(int day, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, kFirstYear, kFirstMonth, kFirstDay + day);
    return text;
}

// Channel 0 on day 0 gives "kanal01.tv.se_2030-12-20.xml.gz".
inline std::string FileName(int channel, int day)
{
    return ChannelId(channel) + "_" + DayText(day, "%04d-%02d-%02d") + ".xml.gz";
}

inline unsigned Next(unsigned& r)
{
    // A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
    // generator repeat after very few steps, and the callers take small remainders, so the lowest
    // eight bits are dropped. The caller's r is the only state.
    r = r * 1103515245u + 12345u;
    return r >> 8;
}

// One channel's day. Channels differ in how much they say about each
// programme, which spreads the file sizes over 24 to 58 KB.
inline std::string DayText(int channel, int day)
{
    // The text is ISO-8859-1, as the XML header declares. Some literals are split because a hex
    // escape takes in every hex digit that follows: unsplit, the d of "dret" would become part of
    // \xE4.
    static const char* const titles[] = {
        "Rapport", "Sm\xE5landsnytt", "V\xE4" "dret", "Fotboll: Allsvenskan", "Filmklubben", "Go'kv\xE4ll",
        "Uppdrag granskning", "Antikrundan", "P\xE5 sp\xE5ret", "Melodifestivalen", "Sportnytt", "Barnmorgon",
        "Bolibompa", "Mord i Ystad", "K\xF6kskampen & co", "Sverige idag"};
    static const char* const sentences[] = {
        "Dagens viktigaste nyheter fr\xE5n Sverige och v\xE4rlden.",
        "Reportrar p\xE5 plats i Malm\xF6, G\xF6teborg och Lule\xE5 ber\xE4ttar om veckans h\xE4ndelser.",
        "Vad betyder r\xE4ntebeskedet f\xF6r hush\xE5llen & f\xF6retagen?",
        "En resa genom landskapet d\xE4r \xE4lven m\xF6ter havet och fj\xE4llen tornar upp sig.",
        "Programledaren tr\xE4" "ffar g\xE4ster som ber\xE4ttar om sina liv, sina dr\xF6mmar och sin musik.",
        "Experterna v\xE4rderar f\xF6rem\xE5l som tittarna har tagit med sig: \"en riktig skatt\".",
        "Kommissarien st\xE4lls inf\xF6r ett fall som f\xE5r honom att tvivla p\xE5 allt han trott.",
        "Tv\xE5 lag t\xE4vlar om vem som kan laga den b\xE4" "sta middagen p\xE5 en timme <direkt>."};
    static const char* const people[] = {"Anna Lindqvist", "Bj\xF6rn \xC5kesson", "Cecilia Ekstr\xF6m",
                                         "David \xD6" "berg", "Eva S\xF6" "derberg", "Fredrik Nystr\xF6m"};
    static const char* const categories[] = {"Nyheter", "Sport", "Film", "Serie", "Dokument\xE4r", "Barn",
                                             "Underh\xE5llning", "Musik"};

    // The seed comes from the arguments alone: channel 0 on day 0 starts at 7919 + 104729 =
    // 112648. Some draws below depend on detail, so changing a threshold or adding a draw changes
    // all the text after it.
    unsigned r = 7919u * static_cast<unsigned>(channel + 1) + 104729u * static_cast<unsigned>(day + 1);
    // With 30 channels each level occurs three times. Channel 17 has level 7: English titles,
    // sub-titles and credits with one actor, but no teletext element, which needs 8.
    const int detail = channel % 10;  // 0 says least, 9 most
    const std::string id = ChannelId(channel);
    const std::string date = DayText(day, "%04d%02d%02d");
    std::string out;
    // 64 KB is more than the largest day needs, so the string does not have to grow while it is
    // filled.
    out.reserve(64 << 10);
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv source-info-name=\"Vistrel\" generator-info-name=\"bench\">\n";
    out += "  <channel id=\"" + id + "\">\n    <display-name lang=\"sv\">Kanal " + std::to_string(channel + 1) +
           "</display-name>\n  </channel>\n";
    for (int i = 0; i < kProgrammesPerDay; ++i) {
        // The last programme, i = 59, runs from minute 1416 to 1440, that is from 23:36 to 00:00.
        // Its stop therefore takes the next day's date, and the hour 24 wraps to 0.
        const int start = i * 24, stop = start + 24;  // minutes of the day
        char line[256];
        std::snprintf(line, sizeof line,
                      "  <programme start=\"%s%02d%02d00 +0100\" stop=\"%s%02d%02d00 +0100\" channel=\"%s\">\n",
                      date.c_str(), start / 60, start % 60,
                      (stop == 1440 ? DayText(day + 1, "%04d%02d%02d") : date).c_str(), (stop / 60) % 24, stop % 60,
                      id.c_str());
        out += line;
        const char* title = titles[Next(r) % 16];
        std::string escaped;
        // Only the two special characters that occur in the titles are escaped; a new title with <
        // or > would need more cases.
        for (const char* p = title; *p; ++p)
            escaped += *p == '&' ? std::string("&amp;") : *p == '\'' ? std::string("&apos;") : std::string(1, *p);
        out += "    <title lang=\"sv\">" + escaped + "</title>\n";
        if (detail >= 4)
            out += "    <title lang=\"en\">" + escaped + " (English)</title>\n";
        if (detail >= 7)
            out += "    <sub-title lang=\"sv\">Del " + std::to_string(1 + Next(r) % 12) + "</sub-title>\n";
        out += "    <desc lang=\"sv\">";
        // One sentence at least, a second from level 6, and from level 2 possibly one more by
        // chance. Level 0 thus always has one, level 3 one or two, and level 9 two or three.
        const int count = 1 + (detail >= 6 ? 1 : 0) + (detail >= 2 ? static_cast<int>(Next(r) % 2) : 0);
        for (int s = 0; s < count; ++s) {
            std::string sentence = sentences[Next(r) % 8];
            for (const char* p = sentence.c_str(); *p; ++p) {
                switch (*p) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += *p; break;
                }
            }
            out += s + 1 < count ? " " : "";
        }
        out += "</desc>\n";
        if (detail >= 6) {
            out += "    <credits>\n      <director>" + std::string(people[Next(r) % 6]) + "</director>\n";
            // Integer division gives no actor at level 6, one at levels 7 and 8, and two at level
            // 9.
            for (int a = 0; a < (detail - 5) / 2; ++a)
                out += "      <actor>" + std::string(people[Next(r) % 6]) + "</actor>\n";
            out += "    </credits>\n";
        }
        out += "    <category lang=\"sv\">" + std::string(categories[Next(r) % 8]) + "</category>\n";
        if (detail >= 2)
            out += "    <category lang=\"en\">Series</category>\n";
        // The xmltv_ns system counts from 0 and the on-screen text from 1. Their numbers are drawn
        // separately, so the two need not agree.
        std::snprintf(line, sizeof line,
                      "    <episode-num system=\"xmltv_ns\">%u.%u.0/1</episode-num>\n"
                      "    <episode-num system=\"onscreen\">Avsnitt %u av 12</episode-num>\n",
                      Next(r) % 5, Next(r) % 12, 1 + Next(r) % 12);
        out += line;
        if (detail >= 1)
            out += "    <audio>\n      <stereo>stereo</stereo>\n    </audio>\n";
        if (detail >= 8)
            out += "    <subtitles type=\"teletext\">\n      <language>sv</language>\n    </subtitles>\n";
                out += "  </programme>\n";
    }
    out += "</tv>\n";
    return out;
}

// The programmes of every file in one document, as one large source gives them.
inline std::string AllInOne(const std::vector<std::string>& days)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n";
    for (const std::string& text : days) {
        // Takes the part from the first programme to the closing tag, leaving out each file's
        // header and channel element. The search string includes the two-space indentation DayText
        // writes, so every text must have that layout and at least one programme.
        const size_t from = text.find("  <programme ");
        const size_t to = text.rfind("</tv>");
        out.append(text, from, to - from);
    }
    return out + "</tv>\n";
}

// Compresses the text in memory. Adding 16 to the window bits makes zlib write a gzip header and
// trailer instead of its own, to match the .gz files.
inline std::string Gzip(const std::string& text)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized for the worst case in advance, so a single deflate call with Z_FINISH
    // can take all the input. It is cut to the bytes really written afterwards.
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

// What the guide takes from one programme, the same for every reader.
struct Record {
    // Everything is kept as text, so readers can be compared without agreeing on how to parse
    // times or episode numbers.
    std::string start, stop, channel, title, desc, episode;
    std::vector<std::string> categories;
    bool operator==(const Record& o) const
    {
        // Two records are equal only if every field matches, with the categories in the same
        // order.
        return start == o.start && stop == o.stop && channel == o.channel && title == o.title && desc == o.desc &&
               episode == o.episode && categories == o.categories;
    }
};

}  // namespace bench
