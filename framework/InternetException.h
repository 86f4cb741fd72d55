// CInternetException: a failed WinInet call. Thrown as a pointer; the catcher
// deletes it with Delete.
#pragma once

#include "framework/Win.h"

class CInternetException {
public:
    CInternetException(DWORD_PTR context, DWORD error) : m_dwContext(context), m_dwError(error) {}
    virtual ~CInternetException() = default;
    CInternetException(const CInternetException&) = delete;
    CInternetException& operator=(const CInternetException&) = delete;

    void Delete() { delete this; }

    DWORD_PTR m_dwContext;
    DWORD m_dwError;  // the WinInet or system error code
};

// Throws a new CInternetException; error 0 takes GetLastError().
[[noreturn]] void AfxThrowInternetException(DWORD_PTR context, DWORD error = 0);
