// Names of files in the cache folder. They come from the channel list, so they
// are checked before they become a path or a request.
#pragma once

#include "framework/String.h"

// TRUE when name is a plain file name inside the cache folder: not empty, no
// path separator, drive or stream colon, "..", wildcard or other character
// Windows refuses in a file name, no control character, no trailing dot or
// blank (Windows would drop them and name another file), and no device name
// such as "con" or "nul.xml.gz".
bool IsSafeCacheName(const CString& name);

// name with every byte that would change the meaning of a request path
// (blank, '%', '?', '#', '"', '<', '>', control and non-ASCII bytes) as %XX.
CString EncodeRequestName(const CString& name);

// The cache folder, "<programFolder>data", for a program folder that ends
// in a backslash.
CString CacheFolder(const CString& programFolder);

// Where the listings file name lies in the cache: "<programFolder>data\<name>".
CString CachePath(const CString& programFolder, const CString& name);
