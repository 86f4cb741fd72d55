// CMap: a hash map keyed by value.
#pragma once

#include <unordered_map>

template <class Key, class Value>
using CMap = std::unordered_map<Key, Value>;
