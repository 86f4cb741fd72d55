// Finding programmes by a few words in every cached schedule file, not only
// in the days and channels the guide list shows.
//
// A programme matches when every word of the text occurs in one of the
// searched fields, in any order, and every phrase in double quotes occurs
// there as it stands. Case and the accents of Windows-1252 letters do not
// count, except that å, ä and ö stay letters of their own, as Swedish reads
// and sorts them (so "Ö" never finds "O").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/String.h"
#include "framework/Time.h"
#include "framework/Win.h"

// The fields a search looks in.
enum SearchField { SF_TITLE = 1, SF_DESC = 2, SF_CATEGORY = 4 };

// One programme found.
struct CSearchHit {
    CTime start;
    CTime stop;
    CString channelId;
    CString title;
};

// text as the search compares it: lower case, accents off (but å, ä, ö kept),
// every run of blanks, line breaks and double quotes one blank.
std::string FoldForSearch(const char* text, size_t length);

// The words and quoted phrases of a search text, folded.
class CSearchQuery {
public:
    explicit CSearchQuery(const CString& text);
    // Nothing to look for: an empty text, or only blanks and quotes.
    bool IsEmpty() const { return terms_.empty(); }
    // Whether every term occurs in one of the folded fields.
    bool Matches(const std::string_view* fields, int count) const;
    const std::vector<std::string>& Terms() const { return terms_; }

private:
    std::vector<std::string> terms_;
};

class CGuideSearch {
public:
    // The programmes not ended by now, in the schedule files of cacheFolder
    // (no trailing backslash) whose channel is one of channelIds, that match
    // text in fields; ordered by start, then channel and title. A file is
    // read the first time it is searched and kept while its size and write
    // time stay the same; one that cannot be read is skipped without a word
    // (the guide list tells of it). Files no longer searched are let go.
    std::vector<CSearchHit> Search(const CString& cacheFolder, const std::vector<CString>& channelIds,
                                   const CString& text, int fields, CTime now);

    // What the kept files hold, for the benchmark.
    size_t KeptBytes() const;
    int KeptFiles() const { return static_cast<int>(files_.size()); }
    size_t KeptProgrammes() const;
    // Files read (not taken from what was kept) by the last Search.
    int FilesRead() const { return filesRead_; }

private:
    // The texts of a programme lie in its file's text at these offsets.
    struct Span {
        uint32_t at = 0;
        uint32_t length = 0;
    };
    struct Programme {
        long long start = 0;
        long long stop = 0;
        Span title;         // as it stands
        Span folded[3];     // title, description and categories, folded
        uint16_t channel = 0;  // into File::channels
    };
    struct File {
        unsigned long long size = 0;
        FILETIME written = {};
        std::string text;
        std::vector<Programme> programmes;
        std::vector<CString> channels;
        bool searched = false;
    };

    static void Load(const CString& path, File& file);

    std::unordered_map<std::string, File> files_;
    int filesRead_ = 0;
};

class CGuide;
struct CListCell;

// One cell of a results list (Datum, Tid, Kanal, Program) in the guide list's
// colours: started programmes as running, reminded and favourite ones as such.
void GetSearchCellInfo(CGuide& guide, const CSearchHit& hit, CListCell& cell, int row, int column);
