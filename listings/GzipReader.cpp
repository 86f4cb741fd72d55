#include "listings/GzipReader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int gzipMagic1 = 0x1F;
const int gzipMagic2 = 0x8B;

// Header flag bits.
const int flagHeaderCrc = 0x02;
const int flagExtra = 0x04;
const int flagName = 0x08;
const int flagComment = 0x10;
const int flagReserved = 0xE0;

} // namespace

CGzipReader::CGzipReader(const unsigned char* input, int inputLength)
    : data(nullptr),
      length(0),
      inlineBuffer{},
      capacity(0),
      stream(),
      err(Z_OK),
      crc(0),
      atEnd(false),
      transparent(false),
      inputPos(0),
      input(input),
      inputLength(inputLength),
      failed(false),
      whole(false),
      inMember(false),
      membersEnded(0)
{
}

CGzipReader::~CGzipReader()
{
    FreeData();
}

void CGzipReader::FreeData()
{
    if (data != nullptr && data != inlineBuffer && !dataOutside)
        std::free(data);
}

void CGzipReader::Decode()
{
    Run(true);
}

void CGzipReader::Decode(std::string& text)
{
    outsideText = &text;
    Run(true);
    outsideText = nullptr;
    whole = false;  // not worked out: see ReadBlock
    if (data == nullptr)
        text.clear();
    else if (dataOutside)
        text.resize(static_cast<size_t>(length));  // cut, not moved
    else
        text.assign(data, static_cast<size_t>(length));  // a short text, in the inline buffer
}

bool CGzipReader::CheckWhole()
{
    Run(false);
    return whole;
}

void CGzipReader::Run(bool keepText)
{
    failed = false;
    whole = false;
    inMember = false;
    membersEnded = 0;
    inputPos = 0;
    if (input == nullptr) {
        data = nullptr;
        length = 0;
        return;
    }

    if (keepText) {
        // A second run starts afresh.
        FreeData();
        dataOutside = false;
        length = 0;
        data = inlineBuffer;
        capacity = inlineSize;
        std::memset(inlineBuffer, 0, sizeof inlineBuffer);
    }

    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    stream.next_out = Z_NULL;
    stream.avail_out = 0;
    err = Z_OK;
    atEnd = false;
    transparent = false;
    crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
    memberStart = 0;

    if (keepText)
        ReserveExpectedText();

    // Negative window bits: raw deflate, the gzip framing is ours.
    const bool initialised = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    if (initialised) {
        CheckHeader();
        char block[blockSize];
        int produced = 0;
        for (;;) {
            // Where a whole block fits, inflate straight into the text, as
            // much as there is room for; the text is the same either way.
            const bool direct = keepText && capacity - length >= blockSize;
            char* into = direct ? data + length : block;
            const int n = ReadBlock(into, direct ? capacity - length : blockSize);
            if (n <= 0)
                break;
            // Written as a subtraction so that it cannot overflow.
            if (n > maxText - produced) {
                failed = true;
                break;
            }
            produced += n;
            if (!keepText)
                continue;
            if (!direct) {
                if (n > capacity - length && !Grow(n)) {
                    failed = true;
                    break;
                }
                std::memcpy(data + length, block, static_cast<size_t>(n));
            }
            length += n;
            data[length] = 0;
        }
        if (keepText)
            data[length] = 0;  // a direct block cut short by the cap
        inflateEnd(&stream);
        whole = !failed && membersEnded > 0 && !inMember && err != Z_DATA_ERROR;
    } else {
        failed = true; // no memory for zlib's state
    }

    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    stream.next_out = Z_NULL;
    stream.avail_out = 0;
}

// A gzip member ends with the length of its text (modulo 2^32), and input
// that is not gzip is its own text: where that length is plausible, the text
// gets its room at once instead of growing into it, and is inflated in one
// call. Small texts grow from the inline buffer as before.
void CGzipReader::ReserveExpectedText()
{
    long long expected = inputLength;
    if (inputLength >= 2 && input[0] == gzipMagic1 && input[1] == gzipMagic2) {
        if (inputLength < 18)
            return;
        const unsigned char* size = input + inputLength - 4;
        expected = static_cast<long long>(size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint32_t>(size[3]) << 24);
        // Deflate packs at most about 1032 to 1: a larger figure is not this
        // member's length.
        if (expected / 1032 > inputLength)
            return;
    }
    if (expected <= 2 * blockSize || expected > maxText)
        return;
    // Without the memory the text grows as far as it can, as without a length.
    Reallocate((static_cast<int>(expected) / 1024 + 1) * 1024);
}

// Makes room for extra more bytes. The capacity at least doubles, so that
// the copies add up to less than twice the text; it stays a whole number of
// KiB, strictly above what is needed, and no higher than needed for maxText.
// A heap block grows in place where the allocator can (realloc), and nothing
// is zeroed: Run writes the terminator after every block.
bool CGzipReader::Grow(int extra)
{
    // Run keeps length + extra within maxText, far below INT_MAX / 2.
    const int needed = length + extra;
    int target = capacity < maxText / 2 ? capacity * 2 : maxText;
    if (target < needed)
        target = needed;
    return Reallocate((target / 1024 + 1) * 1024);
}

// Gives the text a block of newCapacity + 1 bytes holding what it held: the
// caller's string where Decode(text) runs, else one of the reader's own.
// False where there is no memory for it; the text then stays as it was.
bool CGzipReader::Reallocate(int newCapacity)
{
    const size_t bytes = static_cast<size_t>(newCapacity) + 1;
    char* block;
    if (outsideText != nullptr) {
        try {
            outsideText->resize(bytes);  // keeps the bytes of a block already there
        } catch (const std::bad_alloc&) {
            return false;
        }
        block = &(*outsideText)[0];
        if (!dataOutside)
            std::memcpy(block, data, static_cast<size_t>(length) + 1);
        dataOutside = true;
    } else if (data == inlineBuffer) {
        block = static_cast<char*>(std::malloc(bytes));
        if (block == nullptr)
            return false;
        std::memcpy(block, data, static_cast<size_t>(length) + 1);
    } else {
        block = static_cast<char*>(std::realloc(data, bytes));
        if (block == nullptr)
            return false;
    }
    data = block;
    capacity = newCapacity;
    return true;
}

// The rest of the input becomes inflate's input; false when there is none.
bool CGzipReader::Refill()
{
    const int left = inputLength - inputPos;
    if (left <= 0)
        return false;
    stream.next_in = const_cast<Bytef*>(input + inputPos);
    stream.avail_in = static_cast<uInt>(left);
    inputPos = inputLength;
    return true;
}

int CGzipReader::ReadInput(unsigned char* destination, int count)
{
    const int left = inputLength - inputPos;
    if (left <= 0 || count <= 0)
        return 0;
    const int n = count < left ? count : left;
    std::memcpy(destination, input + inputPos, static_cast<size_t>(n));
    inputPos += n;
    return n;
}

int CGzipReader::GetByte()
{
    if (atEnd)
        return -1;
    if (stream.avail_in == 0 && !Refill()) {
        atEnd = true;
        return -1;
    }
    stream.avail_in--;
    return *stream.next_in++;
}

void CGzipReader::CheckHeader()
{
    // Where the unread input starts, counted in the whole file: inflate's
    // input always ends at inputPos. Giving bytes back is then a matter of
    // stepping back to here.
    const int start = inputPos - static_cast<int>(stream.avail_in);
    const int magic[2] = {gzipMagic1, gzipMagic2};
    for (int i = 0; i < 2; i++) {
        const int c = GetByte();
        if (c == magic[i])
            continue;
        const int consumed = c == -1 ? i : i + 1;
        if (consumed > 0) {
            inputPos = start;
            stream.avail_in = 0;
            atEnd = false;
            // A byte that is not the magic means the rest is plain text. A
            // lone 0x1F at the very end is left to inflate, which rejects it.
            if (c != -1)
                transparent = true;
            err = Z_OK;
        } else {
            err = Z_STREAM_END;
        }
        return;
    }

    const int method = GetByte();
    const int flags = GetByte();
    if (method != Z_DEFLATED || flags == -1 || (flags & flagReserved) != 0) {
        err = Z_DATA_ERROR;
        return;
    }

    // Modification time, extra flags, operating system.
    for (int i = 0; i < 6; i++)
        GetByte();

    if (flags & flagExtra) {
        const int low = GetByte();
        const int high = GetByte();
        // The end is sticky, so a missing low byte means a missing high byte.
        if (high != -1) {
            int skip = low | (high << 8);
            while (skip-- > 0 && GetByte() != -1) {
            }
        }
    }
    if (flags & flagName) {
        int c;
        while ((c = GetByte()) != 0 && c != -1) {
        }
    }
    if (flags & flagComment) {
        int c;
        while ((c = GetByte()) != 0 && c != -1) {
        }
    }
    if (flags & flagHeaderCrc) {
        GetByte();
        GetByte();
    }

    err = atEnd ? Z_DATA_ERROR : Z_OK;
    inMember = err == Z_OK;
}

// Reads a 4-byte little-endian trailer field; false when the input ends first.
bool CGzipReader::ReadTrailerWord(std::uint32_t* value)
{
    std::uint32_t x = 0;
    for (int i = 0; i < 4; i++) {
        const int c = GetByte();
        if (c == -1)
            return false;
        x |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    *value = x;
    return true;
}

void CGzipReader::AddToCrc(const Bytef* from, const Bytef* to)
{
    if (to > from)
        crc = static_cast<std::uint32_t>(crc32(crc, from, static_cast<uInt>(to - from)));
}

int CGzipReader::ReadBlock(char* buffer, int size)
{
    if (err == Z_DATA_ERROR || err == Z_ERRNO)
        return -1;
    if (err == Z_STREAM_END)
        return 0;

    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(size);
    const Bytef* unchecked = stream.next_out;

    while (stream.avail_out != 0) {
        if (transparent) {
            uInt n = stream.avail_in < stream.avail_out ? stream.avail_in : stream.avail_out;
            std::memcpy(stream.next_out, stream.next_in, n);
            stream.next_in += n;
            stream.avail_in -= n;
            stream.next_out += n;
            stream.avail_out -= n;
            const int copied = ReadInput(stream.next_out, static_cast<int>(stream.avail_out));
            stream.next_out += copied;
            stream.avail_out -= static_cast<uInt>(copied);
            if (n == 0 && copied == 0)
                atEnd = true;
            // Count what a member before the plain bytes put into this block too.
            return size - static_cast<int>(stream.avail_out);
        }

        if (stream.avail_in == 0 && !atEnd && !Refill())
            atEnd = true;

        // Z_FINISH: where the member ends within this call, zlib keeps no
        // copy of the text in a window of its own. Where it does not, the
        // call gives Z_BUF_ERROR instead of Z_OK and the next one goes on.
        err = inflate(&stream, Z_FINISH);

        if (err == Z_STREAM_END) {
            // Where only the text is wanted, a member's CRC-32 is worked out
            // only when something follows it, which a mismatch would cut
            // off: of the last member it could change nothing but `whole`.
            const bool textOnly = outsideText != nullptr;
            const bool check = !textOnly || UnreadInput() > 8;
            if (!textOnly)
                AddToCrc(unchecked, stream.next_out);
            else if (check)
                crc = MemberCrc(reinterpret_cast<const Bytef*>(buffer));
            unchecked = stream.next_out;
            std::uint32_t stored = 0;
            if (!ReadTrailerWord(&stored) || (check && stored != crc)) {
                err = Z_DATA_ERROR;
            } else {
                std::uint32_t storedSize = 0; // not compared: the CRC already vouches for the data
                if (!ReadTrailerWord(&storedSize)) {
                    err = Z_DATA_ERROR;
                } else {
                    inMember = false;
                    membersEnded++;
                    CheckHeader();
                    if (err == Z_OK) {
                        inflateReset(&stream);
                        crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
                        memberStart = length + static_cast<int>(reinterpret_cast<char*>(stream.next_out) - buffer);
                    }
                }
            }
        }

        if (err != Z_OK || atEnd)
            break;
    }

    if (outsideText == nullptr)
        AddToCrc(unchecked, stream.next_out);
    return size - static_cast<int>(stream.avail_out);
}

int CGzipReader::UnreadInput() const
{
    return inputLength - inputPos + static_cast<int>(stream.avail_in);
}

// The CRC-32 of the member that just ended: what the text held of it before
// this block, and what the block holds (buffer is where the block began; the
// member may have begun within it).
std::uint32_t CGzipReader::MemberCrc(const Bytef* buffer) const
{
    uLong value = crc32(0, Z_NULL, 0);
    const Bytef* from = buffer;
    if (memberStart < length)
        value = crc32(value, reinterpret_cast<const Bytef*>(data + memberStart), static_cast<uInt>(length - memberStart));
    else
        from = buffer + (memberStart - length);
    if (stream.next_out > from)
        value = crc32(value, from, static_cast<uInt>(stream.next_out - from));
    return static_cast<std::uint32_t>(value);
}
