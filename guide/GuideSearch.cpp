/*
 * Searches the guide's cached schedule files for programmes that match a typed text, and fills the
 * list cells that show the hits. Texts and queries go through the same folding table, so a match
 * is a plain byte search that ignores case, most accents and the amount of white space. A search
 * first brings the parsed files it keeps between calls up to date with the cache folder, reading
 * just the new or changed ones, then tests each kept programme that has not ended against the
 * query. Hits carry their own copies of title, channel and times, so they do not depend on what
 * the next search keeps or drops.
 */
#include "guide/GuideSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "controls/ListCell.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "guide/ListColours.h"
#include "listings/CachedFile.h"
#include "listings/ListingsXml.h"
#include "listings/XmltvTime.h"
#include "xml/XmlDoc.h"

namespace {

// What each Windows-1252 byte compares as; 0 stands for a blank, which
// folding writes once for a whole run.
std::array<unsigned char, 256> MakeFoldTable()
{
    // Starts as the identity, so a byte that no later line changes, such as a digit or a hyphen,
    // compares as itself.
    std::array<unsigned char, 256> table;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i)
        table[i] = static_cast<unsigned char>(i - 'A' + 'a');
    // Line breaks and tabs become blanks too, so a phrase is found even where the text wraps in
    // the XML.
    for (int i = 0; i < 0x20; ++i)
        table[i] = 0;
    table[' '] = table['"'] = table[0xA0] = 0;
    // A quote in a text could never be asked for: quotes mark phrases.
    auto set = [&table](int from, int to, int value) {
        for (int i = from; i <= to; ++i)
            table[i] = static_cast<unsigned char>(value);
    };
    set(0x8A, 0x8A, 's');   // Š
    set(0x9A, 0x9A, 's');   // š
    set(0x8E, 0x8E, 'z');   // Ž
    set(0x9E, 0x9E, 'z');   // ž
    set(0x8C, 0x8C, 0x9C);  // Œ
    set(0x9F, 0x9F, 'y');   // Ÿ
    set(0xC0, 0xC3, 'a');
    set(0xE0, 0xE3, 'a');
    set(0xC4, 0xC4, 0xE4);  // Ä
    set(0xC5, 0xC5, 0xE5);  // Å
    set(0xD6, 0xD6, 0xF6);  // Ö
    // Æ and Ø read as Ä and Ö to a Swedish reader, and sort with them.
    set(0xC6, 0xC6, 0xE4);
    set(0xE6, 0xE6, 0xE4);
    set(0xD8, 0xD8, 0xF6);
    set(0xF8, 0xF8, 0xF6);
    set(0xC7, 0xC7, 'c');
    set(0xE7, 0xE7, 'c');
    set(0xC8, 0xCB, 'e');
    set(0xE8, 0xEB, 'e');
    set(0xCC, 0xCF, 'i');
    set(0xEC, 0xEF, 'i');
    set(0xD0, 0xD0, 'd');
    set(0xF0, 0xF0, 'd');
    set(0xD1, 0xD1, 'n');
    set(0xF1, 0xF1, 'n');
    set(0xD2, 0xD5, 'o');
    set(0xF2, 0xF5, 'o');
    set(0xD9, 0xDC, 'u');
    set(0xF9, 0xFC, 'u');
    set(0xDD, 0xDD, 'y');
    set(0xFD, 0xFD, 'y');
    set(0xFF, 0xFF, 'y');
    set(0xDE, 0xDE, 0xFE);  // Þ
    return table;
}

// Indexed by unsigned char: a plain char may be negative for bytes from 0x80 up, hence the casts
// wherever it is used.
const std::array<unsigned char, 256> kFold = MakeFoldTable();

// Appends the folded text to out.
void AppendFolded(std::string& out, const char* text, size_t length)
{
    // Where this piece begins: the blank trimmed at the end must be its own, not one that earlier
    // text in out ended with.
    const size_t begin = out.size();
    bool blank = true;  // no blank at the start
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = kFold[static_cast<unsigned char>(text[i])];
        if (c == 0) {
            // A blank is written for the first of a run and the rest are skipped: "  Åsa \t Nu "
            // becomes "åsa nu".
            if (!blank)
                out += ' ';
            blank = true;
        } else {
            out += static_cast<char>(c);
            blank = false;
        }
    }
    if (out.size() > begin && out.back() == ' ')
        out.pop_back();
}

// The file name's channel id: "<id>_<YYYY-MM-DD>.xml.gz"; empty for any
// other name.
std::string ChannelOfFile(const char* name)
{
    // Each 0 stands for any digit and the other characters must match exactly. The suffix is 18
    // characters, so "ab_c_2024-05-01.xml.gz" (22) gives "ab_c"; underscores within the id do no
    // harm, since the match is made from the end. The digits are not checked to be a real date.
    static const char kPattern[] = "_0000-00-00.xml.gz";
    const size_t suffix = sizeof kPattern - 1;
    const size_t length = std::strlen(name);
    if (length <= suffix)
        return std::string();
    const char* tail = name + length - suffix;
    for (size_t i = 0; i < suffix; ++i) {
        const char want = kPattern[i];
        const char have = tail[i];
        if (want == '0' ? (have < '0' || have > '9') : have != want)
            return std::string();
    }
    return std::string(name, length - suffix);
}

}  // namespace

std::string FoldForSearch(const char* text, size_t length)
{
    std::string out;
    // Folding writes at most one byte for each byte read, so this room is enough.
    out.reserve(length);
    AppendFolded(out, text, length);
    return out;
}

// Splits the text into folded terms: nyheter "i dag" gives "nyheter" and "i dag". A quote also
// ends a word, so ab"c d" gives "ab" and "c d".
CSearchQuery::CSearchQuery(const CString& text)
{
    const char* p = text.c_str();
    const char* end = p + text.GetLength();
    auto add = [this](const char* from, const char* to) {
        // A term that folds to nothing, as from "" or a quoted blank, is dropped; an empty string
        // would be found in every field.
        std::string term = FoldForSearch(from, static_cast<size_t>(to - from));
        if (!term.empty())
            terms_.push_back(std::move(term));
    };
    while (p < end) {
        // Tested before the blanks, because the quote folds to 0 as well and would otherwise be
        // skipped as one.
        if (*p == '"') {
            // A phrase runs to the next quote, or to the end when none follows.
            const char* close = std::find(p + 1, end, '"');
            add(p + 1, close);
            p = close < end ? close + 1 : end;
            continue;
        }
        if (kFold[static_cast<unsigned char>(*p)] == 0) {
            ++p;
            continue;
        }
        const char* word = p;
        while (p < end && kFold[static_cast<unsigned char>(*p)] != 0)
            ++p;
        add(word, p);
    }
}

// Every term must occur in at least one field, but different terms may be found in different
// fields. A term matches anywhere, also inside a word: "sport" finds "vintersport".
bool CSearchQuery::Matches(const std::string_view* fields, int count) const
{
    for (const std::string& term : terms_) {
        bool found = false;
        for (int i = 0; i < count && !found; ++i)
            found = fields[i].find(term) != std::string_view::npos;
        if (!found)
            return false;
    }
    // Without terms the loop rejects nothing, so this is what makes an empty query match no
    // programme.
    return !terms_.empty();
}

void CGuideSearch::Load(const CString& path, File& file)
{
    // Emptied first, so a file that cannot be read or parsed leaves an entry with no programmes
    // instead of its old ones.
    file.text.clear();
    file.programmes.clear();
    file.channels.clear();
    CString text;
    if (ReadCachedFileQuietly(path, text, nullptr) != CachedFileRead::ok)
        return;
    CXmlDoc doc;
    if (!LoadListingsXml(doc, std::move(text)))
        return;

    static const char* const kTimesAndChannel[] = {"start", "stop", "channel"};
    CString values[3];
    std::string& blob = file.text;
    // Spans are offsets into the blob, not pointers: the blob moves as it grows, and again when it
    // is shrunk at the end.
    auto span = [&blob](size_t from) {
        Span s;
        s.at = static_cast<uint32_t>(from);
        s.length = static_cast<uint32_t>(blob.size() - from);
        return s;
    };
    while (doc.FindNextChild("programme")) {
        doc.EnterChild();
        doc.GetAttributes(kTimesAndChannel, 3, values);
        Programme p;
        p.start = ParseXmltvTime(values[0]).GetTime();
        p.stop = ParseXmltvTime(values[1]).GetTime();
        // Programmes store an index into the file's short list of ids instead of a string each.
        // The id is the one in the programme's attribute, not the one in the file name.
        auto channel = std::find(file.channels.begin(), file.channels.end(), values[2]);
        if (channel == file.channels.end()) {
            file.channels.push_back(values[2]);
            channel = file.channels.end() - 1;
        }
        p.channel = static_cast<uint16_t>(channel - file.channels.begin());

        // The order the guide reads them in: a desc before the title is not taken.
        CString title, desc;
        if (doc.FindNextChild("title"))
            title = doc.GetChildText();
        if (doc.FindNextChild("desc"))
            desc = doc.GetChildText();
        // The title is kept twice, as written for display and folded for matching. With "Åsa  Nu"
        // first in the blob, title is at 0 with length 7, folded[0] at 7 with length 6, and the
        // description starts at 13.
        size_t from = blob.size();
        blob.append(title.c_str(), static_cast<size_t>(title.GetLength()));
        p.title = span(from);
        from = blob.size();
        AppendFolded(blob, title.c_str(), static_cast<size_t>(title.GetLength()));
        p.folded[0] = span(from);
        from = blob.size();
        AppendFolded(blob, desc.c_str(), static_cast<size_t>(desc.GetLength()));
        p.folded[1] = span(from);
        // Categories one to a line, so that a phrase never runs from one into the next.
        doc.RewindChildren();
        from = blob.size();
        while (doc.FindNextChild("category")) {
            // Folding turns line breaks into blanks, so no term can contain this '\n' and none can
            // match across it.
            if (blob.size() > from)
                blob += '\n';
            const CString category = doc.GetChildText();
            AppendFolded(blob, category.c_str(), static_cast<size_t>(category.GetLength()));
        }
        p.folded[2] = span(from);
        doc.LeaveToParent();
        file.programmes.push_back(p);
        // Keeps the index within uint16_t: the largest one stored is 0xFFFE, and the rest of such
        // a file is left out.
        if (file.channels.size() >= 0xFFFF)
            break;
    }
    blob.shrink_to_fit();
    file.programmes.shrink_to_fit();
}

std::vector<CSearchHit> CGuideSearch::Search(const CString& cacheFolder, const std::vector<CString>& channelIds,
                                             const CString& text, int fields, CTime now)
{
    filesRead_ = 0;
    // Clears the marks; the files met below are marked again, and whatever stays unmarked is
    // erased after the scan.
    for (auto& entry : files_)
        entry.second.searched = false;

    std::unordered_set<std::string> wanted;
    for (const CString& id : channelIds)
        wanted.insert(id.str());
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(cacheFolder + "\\*.xml.gz", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            // The wildcard alone lets other names through; only names that end in a date and
            // belong to a wanted channel go on.
            const std::string channel = ChannelOfFile(found.cFileName);
            if (channel.empty() || wanted.find(channel) == wanted.end())
                continue;
            File& file = files_[found.cFileName];
            const unsigned long long size =
                (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            // A new entry has no write time, which no file has.
            if (file.size != size || CompareFileTime(&file.written, &found.ftLastWriteTime) != 0) {
                // Recorded before loading and whatever its outcome, so a file that fails to load
                // is not tried again until its size or write time changes.
                file.size = size;
                file.written = found.ftLastWriteTime;
                Load(cacheFolder + "\\" + found.cFileName, file);
                ++filesRead_;
            }
            file.searched = true;
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // Files gone from the folder, or not searched now, are not kept.
    for (auto it = files_.begin(); it != files_.end();) {
        if (it->second.searched)
            ++it;
        else
            it = files_.erase(it);
    }

    std::vector<CSearchHit> hits;
    const CSearchQuery query(text);
    // Comes after the refresh, so a search with blank text still loads the files and drops those
    // no longer wanted.
    if (query.IsEmpty())
        return hits;
    for (const auto& entry : files_) {
        const File& file = entry.second;
        for (const Programme& p : file.programmes) {
            // A programme that is running now is still a hit; one that stops exactly at now is
            // not.
            if (p.stop <= now.GetTime())
                continue;
            std::string_view searched[3];
            int count = 0;
            // Bit 0 of fields asks for the title, bit 1 for the description and bit 2 for the
            // categories. With fields 5, searched holds title and categories and count is 2; with
            // none of these bits set nothing matches.
            for (int i = 0; i < 3; ++i)
                if (fields & (1 << i))
                    searched[count++] = std::string_view(file.text.data() + p.folded[i].at, p.folded[i].length);
            if (count == 0 || !query.Matches(searched, count))
                continue;
            CSearchHit hit;
            hit.start = CTime(static_cast<time_t>(p.start));
            hit.stop = CTime(static_cast<time_t>(p.stop));
            hit.channelId = file.channels[p.channel];
            hit.title.SetString(file.text.data() + p.title.at, static_cast<int>(p.title.length));
            hits.push_back(std::move(hit));
        }
    }
    // By start time, then channel, then title, so simultaneous programmes come in an order that
    // does not hang on how the files are kept.
    std::sort(hits.begin(), hits.end(), [](const CSearchHit& a, const CSearchHit& b) {
        if (a.start != b.start)
            return a.start < b.start;
        const int c = std::strcmp(a.channelId.c_str(), b.channelId.c_str());
        if (c != 0)
            return c < 0;
        return std::strcmp(a.title.c_str(), b.title.c_str()) < 0;
    });
    return hits;
}

size_t CGuideSearch::KeptProgrammes() const
{
    // Counts ended programmes too, since they are left out when searching, not when loading.
    size_t count = 0;
    for (const auto& entry : files_)
        count += entry.second.programmes.size();
    return count;
}

size_t CGuideSearch::KeptBytes() const
{
    // An estimate: it uses capacities where room is reserved, and leaves out the containers' own
    // bookkeeping.
    size_t bytes = 0;
    for (const auto& entry : files_) {
        const File& file = entry.second;
        bytes += entry.first.capacity() + sizeof file + file.text.capacity() +
                 file.programmes.capacity() * sizeof(Programme);
        for (const CString& channel : file.channels)
            bytes += sizeof channel + static_cast<size_t>(channel.GetLength());
    }
    return bytes;
}

void GetSearchCellInfo(CGuide& guide, const CSearchHit& hit, CListCell& cell, int row, int column)
{
    // The guide is asked with a programme that has only the hit's start and title filled in.
    CProgramme p;
    p.start = hit.start;
    p.title = hit.title;
    const CProgrammeActions held = guide.GetProgrammeActions(p);
    // Having started takes precedence over a reminder or favourite, so a running programme with a
    // reminder gets the running colour. Otherwise the cell keeps the text colour it came with.
    if (hit.start < g_now)
        cell.textColor = kRunningText;
    else if (held.removeReminder || held.removeFavourite)
        cell.textColor = kRemindedText;
    if (row % 2 == 0)
        cell.bkColor = kEvenRowBack;
    switch (column) {
    case 0:
        cell.text = hit.start.Format(guide.dateFormat);
        break;
    case 1:
        cell.text = hit.start.Format("%H:%M") + "-" + hit.stop.Format("%H:%M");
        break;
    case 2:
        cell.text = guide.ChannelName(hit.channelId);
        break;
    case 3:
        cell.text = hit.title;
        break;
    default:
        cell.text.Empty();
        break;
    }
}
