// Why a fetched file could not be had, as a download or a fetch queue tells it.
#pragma once

enum class FetchFailure {
    none,         // stored (200), or not newer than the cached copy
    noAnswer,     // the server away, a time-out, a transfer broken off or given up
    status,       // an HTTP error status (the result)
    notListings,  // an answer that is no listings file: a login page, an empty channel list
};
