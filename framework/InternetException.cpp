/*
 * Throws a heap-allocated exception with the given or last error code.
 */
#include "framework/InternetException.h"

void AfxThrowInternetException(DWORD_PTR context, DWORD error)
{
    if (error == 0)
        error = GetLastError();
    throw new CInternetException(context, error);
}
