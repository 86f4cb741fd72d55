// CGzipReader: turns a gzip file held in memory into one NUL-terminated text.
// zlib does the raw inflate; the reader does the framing around it (member
// header, CRC-32 of each member, concatenated members) and copies input that
// is not gzip at all through unchanged.
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

class CGzipReader {
public:
    // The input is not copied and must outlive Decode.
    CGzipReader(const unsigned char* input, int inputLength);
    ~CGzipReader();

    // data may point into the object itself, so a copy would dangle.
    CGzipReader(const CGzipReader&) = delete;
    CGzipReader& operator=(const CGzipReader&) = delete;

    // Decodes the whole input; afterwards data holds length bytes and a
    // terminating 0 (data stays null for a null input). Never fails loudly:
    // whatever could be decoded stays in data, and failed tells whether the
    // text was cut short for want of room.
    void Decode();

    // Decodes the input without keeping the text and gives whole (below):
    // how a download tells a gzip file that arrived in full from one cut off.
    bool CheckWhole();
    // Decodes to the same text as Decode, kept in text instead of a block of
    // the reader's own, so that it need not be copied to be kept; data and
    // length describe it as after Decode, for as long as text is untouched.
    // For reading only: the last member's CRC-32, which cannot change the
    // text, is not checked, so whole stays false; failed is as after Decode.
    void Decode(std::string& text);

    static constexpr int inlineSize = 1024;
    static constexpr int blockSize = 4096;
    // Schedule files hold a few MB of text at most. Decoding stops here, so
    // that a small file that unpacks to gigabytes cannot exhaust the program.
    static constexpr int maxText = 256 << 20;

    char* data;
    int length;
    char inlineBuffer[inlineSize + 1];
    int capacity;
    z_stream stream;
    int err;
    std::uint32_t crc;
    bool atEnd;
    bool transparent;
    int inputPos;
    const unsigned char* input;
    int inputLength;

    // Decoding stopped before the end of the input because the text would
    // have passed maxText or memory for it ran out: the text is not usable.
    bool failed;
    // The input is gzip and decoded to its end: every member it began ended
    // with its trailer and a matching CRC-32 (plain bytes may follow the last
    // one, as the pass-through rule allows), and decoding did not fail.
    bool whole;

private:
    void Run(bool keepText);
    void CheckHeader();
    int ReadBlock(char* buffer, int size);
    int GetByte();
    bool Refill();
    void ReserveExpectedText();
    int ReadInput(unsigned char* destination, int count);

    bool ReadTrailerWord(std::uint32_t* value);
    bool inMember;      // a member header was read and its trailer not yet
    int membersEnded;   // members whose trailer matched
    bool Grow(int extra);
    bool Reallocate(int newCapacity);
    void FreeData();
    int UnreadInput() const;
    std::uint32_t MemberCrc(const Bytef* buffer) const;
    std::string* outsideText = nullptr;  // where Decode(text) keeps the text; only that form sets it
    int memberStart = 0;                 // where the current member's text begins
    bool dataOutside = false;            // data lies in *outsideText
    void AddToCrc(const Bytef* from, const Bytef* to);
};
