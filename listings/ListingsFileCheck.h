// Whether a fetched body may go into the cache. Portable: it needs only the
// gzip and XML readers.
#pragma once

#include <cstddef>

#include "framework/String.h"

// The channel list's name in the cache and on the server.
bool IsChannelListName(const CString& fileName);

// Whether a fetched file is one the cache may take: it unpacks whole (or is
// plain text), parses, its root is "tv", and a channel list holds at least
// one channel (a schedule file without programmes is a valid empty day). An
// HTML error page, a cut body or some other document is none.
bool IsGoodListingsFile(const char* data, size_t length, bool channelList);
