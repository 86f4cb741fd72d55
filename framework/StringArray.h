// CStringArray: a growable array of CString addressed by position.
#pragma once

#include <vector>

#include "framework/String.h"

// Adds int positions to the vector it derives from. Positions are cast without a range check, so
// callers must pass existing ones; Add returns the new element's position.
class CStringArray : public std::vector<CString> {
public:
    int GetSize() const { return static_cast<int>(size()); }
    int Add(const CString& s) { push_back(s); return GetSize() - 1; }
    const CString& GetAt(int i) const { return (*this)[static_cast<size_t>(i)]; }
    void SetAt(int i, const CString& s) { (*this)[static_cast<size_t>(i)] = s; }
    // The whole span from i to i + count must lie inside the array; unlike CString::Delete,
    // nothing is clamped.
    void RemoveAt(int i, int count = 1) { erase(begin() + i, begin() + i + count); }
    void RemoveAll() { clear(); }
};
