// AfxParseURL: splits an absolute URL into its service, server, object path
// and port.
#pragma once

#include "framework/String.h"
#include "framework/Win.h"

#include <wininet.h>

enum : DWORD {
    AFX_INET_SERVICE_UNK = 0,
    AFX_INET_SERVICE_FTP = INTERNET_SERVICE_FTP,
    AFX_INET_SERVICE_HTTP = INTERNET_SERVICE_HTTP,
    AFX_INET_SERVICE_HTTPS = 0x1000
};

// "scheme://server[:port][/object]" for http (port 80), https (443) and ftp
// (21); the object keeps its query, loses its fragment and is "/" when the
// URL names none. FALSE for a relative or malformed URL (no server, a bad
// port, a user name, a blank or control character), leaving the outputs alone.
BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port);
