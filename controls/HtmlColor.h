// CHtmlColor: the colour a colour text of the rich-text markup names. The
// text is three decimal numbers separated by commas ("110, 110, 110"), "#"
// with six hexadecimal digits, or one of the 140 HTML colour names; anything
// else is black.
#pragma once

#include "framework/Win.h"

class CHtmlColor {
public:
    explicit CHtmlColor(const char* text);

    COLORREF GetColor() const { return color; }

    // The value of an HTML colour name, compared case-insensitively and in
    // full; FALSE when the name is unknown.
    static BOOL LookupName(const char* name, COLORREF* value);
    // The number of names LookupName knows.
    static int NameCount();

private:
    COLORREF color;
};
