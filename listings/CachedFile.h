// Turning a cached listings file into text: read it whole, unpack it and
// accept the text only if it is plausible for the file's size and came out
// whole (within the gzip reader's cap, and with memory enough for it).
#pragma once

#include <functional>

#include "framework/FileException.h"
#include "framework/String.h"

enum class CachedFileRead {
    ok,         // text holds the file's text
    notOpened,  // the file could not be opened; the cause is in the exception
    rejected    // the text was implausibly short or could not be had whole;
                // ReadCachedFile has told the user
};

// beforeMessage, when given, runs just before the user is told of a rejected
// file: the box dispatches window messages, and a caller that holds back
// updates to its windows brings them up to date there.
CachedFileRead ReadCachedFile(const char* path, CString& text, CFileException* openError,
                              const std::function<void()>& beforeMessage = nullptr);
// The same without telling anyone: rejected leaves it to the caller.
CachedFileRead ReadCachedFileQuietly(const char* path, CString& text, CFileException* openError);
