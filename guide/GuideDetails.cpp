// The details pane's text of a programme.
#include "guide/Guide.h"

#include "controls/HtmlLabel.h"

namespace {

// A URL query value: every byte but an ASCII letter, a digit, "-", "_", "."
// and "~" as "%" and two upper-case hexadecimal digits.
CString PercentEncode(const CString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Made unsigned first, since a plain char may be signed and a negative value would index
        // outside kHex: byte 0xC5 gives kHex[12] and kHex[5], so "%C5".
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

CString CGuide::GetDetailsText(int row)
{
    // A row below zero or past the end gives an empty text.
    if (row < 0 || row >= programmes.GetSize())
        return CString();
    const CProgramme p = programmes.GetAt(row);

    CString text = "<b>" + CHtmlLabel::EscapeText(p.title) + "</b> ";
    if (!p.episode.IsEmpty())
        text += "<font color=\"90,50,50\">(" + CHtmlLabel::EscapeText(p.episode) + ")</font> ";
    // Inside the link the title is percent-encoded instead of escaped as markup, so a quote or
    // semicolon in it cannot end the href or run into ";tt=1".
    text += "<a href=\"http://www.imdb.com/find?q=" + PercentEncode(p.title) + ";tt=1\">"
            "<font color=\"40,40,140\">imdb</font></a>";
    text += "<font color=\"110, 110, 110\"><hr size=1></font>";
    // Without categories the heading is left out too; two give "Kategori: A, B".
    if (p.categories.GetSize() > 0) {
        text += "<font color=\"50,90,90\">Kategori: ";
        for (int i = 0; i < p.categories.GetSize(); ++i) {
            if (i > 0)
                text += ", ";
            text += CHtmlLabel::EscapeText(p.categories.GetAt(i));
        }
        text += "</font>";
    }
    // The line break is added even when desc is empty.
    text += "<br>" + CHtmlLabel::EscapeText(p.desc);
    return text;
}
