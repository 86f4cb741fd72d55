// Texts damaged as a hand edit or a broken transfer damages them: a byte
// changed, a run cut out, markup characters put in, the end cut off. The same
// seed gives the same texts on every run.
#pragma once

#include <string>

class TextDamage {
public:
    explicit TextDamage(unsigned seed) : seed_(seed) {}

    unsigned Next()
    {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) & 0xFFFF;
    }

    // One to four damages; a cut takes at most longestCut bytes. Never empty.
    std::string Apply(std::string text, unsigned longestCut)
    {
        for (int edits = 1 + Next() % 4; edits > 0; --edits) {
            const size_t at = Next() % text.size();
            switch (Next() % 4) {
            case 0: text[at] = static_cast<char>(Next()); break;
            case 1: text.erase(at, 1 + Next() % longestCut); break;
            case 2: text.insert(at, std::string(1 + Next() % 3, "<>\"&/\0="[Next() % 7])); break;
            case 3: text.resize(at); break;
            }
            if (text.empty())
                text = "<";
        }
        return text;
    }

private:
    unsigned seed_;
};
