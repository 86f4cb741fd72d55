// Listings documents in the program's code page. The program works in
// Windows-1252, while most XMLTV sources send UTF-8: a document that is UTF-8
// (by its byte-order mark, its declaration, or, undeclared, by being valid
// UTF-8 with multi-byte sequences in it) is converted before it is parsed;
// any other document is taken byte for byte as before.
//
// A character that Windows-1252 cannot hold becomes the closest letter the
// system's best-fit conversion gives (ł becomes l), else "?". Every character
// becomes exactly one byte and a byte that is not valid UTF-8 stays as it is,
// so a conversion never makes a text longer and never drops anything.
//
// Portable: on Windows the best fit is the system's own conversion; elsewhere
// (the native sanitizer and fuzz builds) a table of the same mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/String.h"

// True when the document's bytes are to be read as UTF-8: it starts with a
// UTF-8 byte-order mark, or its XML declaration names UTF-8 (any case), or it
// declares no encoding and is valid UTF-8 holding at least one multi-byte
// sequence. Any other declared encoding reads as Windows-1252.
bool IsUtf8Document(const char* text, size_t length);

// The text of a listings document in Windows-1252: converted from UTF-8 when
// IsUtf8Document says so, else unchanged.
CString DocumentToWindows1252(const CString& text);

// UTF-8 to Windows-1252, a leading byte-order mark dropped. The result holds
// one byte per character and per invalid byte, so it is never longer than
// the input.
std::string Utf8ToWindows1252(const char* text, size_t length);

// One Unicode character as a Windows-1252 byte: the character itself, its
// best fit, or "?". U+0080 to U+009F give the byte of the same value, the
// character Windows-1252 has there, as browsers read such references.
char UnicodeToWindows1252(uint32_t codePoint);

// The best-fit table behind the native build, for a character of the Basic
// Multilingual Plane above U+00FF; "?" when the table has none.
char BestFit1252(uint16_t unit);
