// libFuzzer target for building XML: the input is an optional starting text
// and a program of building and navigation steps with random names, texts and
// values. After every step the index must equal what a fresh parse of the
// text finds, a refused step must leave the text as it was, and every value
// written must read back. Traps otherwise.
//
// Input: a byte whose low bit asks for a starting text, then (if so) a byte n
// and 4n bytes of text for LoadText; the rest are steps. Seeds that load small
// documents (ordinary ones and odd ones such as <a t="1>2">x</a>) reach the
// refusal paths much sooner than an empty corpus.
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/xml_build_fuzz.cpp xml/XmlDoc.cpp xml/TextEncoding.cpp xml/BestFit1252.cpp \
//       framework/String.cpp -o xml_build_fuzz

#include "xml/XmlDoc.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzDoc : public CXmlDoc {
public:
    // True when a fresh parse of the text gives this index's elements.
    bool MatchesReparse() const
    {
        FuzzDoc fresh;
        if (!fresh.LoadText(m_text.c_str()))
            return !HasRoot();
        return HasRoot() && fresh.m_freeIndex == m_freeIndex && SameChildren(0, fresh, 0);
    }

private:
    bool SameChildren(int mine, const FuzzDoc& fresh, int theirs) const
    {
        int a = m_entries[static_cast<size_t>(mine)].firstChild;
        int b = fresh.m_entries[static_cast<size_t>(theirs)].firstChild;
        for (; a != 0 && b != 0; a = m_entries[static_cast<size_t>(a)].nextSibling,
                                 b = fresh.m_entries[static_cast<size_t>(b)].nextSibling) {
            const XmlElementSpan& x = m_entries[static_cast<size_t>(a)];
            const XmlElementSpan& y = fresh.m_entries[static_cast<size_t>(b)];
            if (x.parent != mine || x.reserved != 0 || x.startTagOpen != y.startTagOpen ||
                x.startTagClose != y.startTagClose || x.endTagOpen != y.endTagOpen || x.endTagClose != y.endTagClose)
                return false;
            if (!SameChildren(a, fresh, b))
                return false;
        }
        return a == 0 && b == 0;
    }
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(size_t count)
    {
        std::string out;
        while (count-- > 0 && at_ < size_)
            out += static_cast<char>(data_[at_++]);
        // Texts reach CXmlDoc as C strings.
        return std::string(out.c_str());
    }
    // Mostly names that a reader can find, sometimes any bytes.
    std::string Name()
    {
        static const char* const kNames[] = {"a", "ab", "b", "channel", "x-y", "\xe5", "id", "on"};
        const uint8_t pick = Byte();
        if (pick < 0xE0)
            return kNames[pick % (sizeof kNames / sizeof kNames[0])];
        return Bytes(Byte() % 6);
    }
    std::string Text() { return Bytes(Byte() % 16); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    FuzzDoc doc;
    if (input.Byte() & 1) {
        const std::string start = input.Bytes(input.Byte() * 4u);
        doc.LoadText(start.c_str());
    }

    int steps = 0;
    while (!input.Empty() && ++steps < 200) {
        const std::string before = doc.GetText().str();
        const uint8_t op = input.Byte() % 8;
        bool built = false;
        bool done = false;
        switch (op) {
        case 0: {
            const std::string name = input.Name(), text = input.Text();
            built = true;
            done = doc.AddElement(name.c_str(), text.c_str());
            if (done && doc.GetElementText().str() != text)
                __builtin_trap();
            break;
        }
        case 1: {
            const std::string name = input.Name(), text = input.Text();
            built = true;
            done = doc.AddChild(name.c_str(), text.c_str());
            if (done && doc.GetChildText().str() != text)
                __builtin_trap();
            break;
        }
        case 2: {
            const std::string name = input.Name(), value = input.Text();
            built = true;
            done = doc.SetAttribute(name.c_str(), value.c_str());
            if (done && doc.GetAttribute(name.c_str()).str() != value)
                __builtin_trap();
            break;
        }
        case 3: doc.EnterChild(); break;
        case 4: doc.LeaveToParent(); break;
        case 5: {
            const std::string name = input.Name();
            doc.FindNextChild(input.Byte() & 1 ? name.c_str() : nullptr);
            break;
        }
        case 6: doc.RewindChildren(); break;
        default: doc.FindNext(nullptr); break;
        }
        if (built && !done && doc.GetText().str() != before)
            __builtin_trap();
        if (built && done && !doc.MatchesReparse())
            __builtin_trap();
    }
    return 0;
}
