// CArray: a growable array of records held by value.
#pragma once

#include <vector>

// Lets code written for index-based arrays run on std::vector; indexes are ints that must lie in
// 0..GetSize()-1, and Add returns the index of the new item.
template <class T>
class CArray : public std::vector<T> {
public:
    int GetSize() const { return static_cast<int>(this->size()); }
    int Add(const T& item) { this->push_back(item); return GetSize() - 1; }
    T& ElementAt(int i) { return (*this)[static_cast<size_t>(i)]; }
    const T& GetAt(int i) const { return (*this)[static_cast<size_t>(i)]; }
    void RemoveAt(int i, int count = 1) { this->erase(this->begin() + i, this->begin() + i + count); }
    void RemoveAll() { this->clear(); }
};
