#include "listings/XmltvTime.h"

#include <cstdlib>

CTime ParseXmltvTime(const CString& text)
{
    // Each piece like atoi: missing or non-numeric counts as 0.
    auto piece = [&text](int first, int count) { return std::atoi(text.Mid(first, count)); };
    return CTime(piece(0, 4), piece(4, 2), piece(6, 2), piece(8, 2), piece(10, 2), 0, -1);
}
