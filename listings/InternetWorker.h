// CInternetWorker: makes the WinInet calls of one download that wait for the
// server (sending the request, waiting for more of the body) on a thread of
// its own, while the thread that asked keeps dispatching its window messages
// through PumpMessages. So the program keeps answering whatever the server
// does, and every wait is bounded.
//
// A call that has not returned within its limit is given up. WinInet under
// Wine cannot be interrupted: closing the handle does not end a connect or a
// receive in progress, and the connect time-out is not honoured. So the
// worker of a call given up is left to finish it on its own. It touches no
// window and nothing of the guide or of the caller: only the handle it was
// given and the state it shares with this object, which lives until both are
// done with it. The request's receive time-out ends such a call soon after; a
// connect to a host that drops connection requests ends when the system
// stops retrying (about two minutes).
#pragma once

#include <memory>

#include "framework/Win.h"

#include <wininet.h>

class CInternetWorker {
public:
    CInternetWorker() = default;
    ~CInternetWorker();
    CInternetWorker(const CInternetWorker&) = delete;
    CInternetWorker& operator=(const CInternetWorker&) = delete;

    // HttpSendRequest without extra headers or body: connects, sends and
    // reads the response headers. FALSE with the WinInet error in error, or
    // ERROR_INTERNET_TIMEOUT when limit milliseconds passed first.
    BOOL SendRequest(HINTERNET request, DWORD limit, DWORD& error);
    // InternetQueryDataAvailable: waits until more of the body has arrived
    // and gives how many bytes can now be read without waiting (0 at the end
    // of the body). Failures as for SendRequest.
    BOOL QueryDataAvailable(HINTERNET request, DWORD& available, DWORD limit, DWORD& error);

private:
    struct Shared;
    static DWORD WINAPI ThreadMain(LPVOID param);
    BOOL Start(DWORD& error);
    BOOL Call(DWORD limit, DWORD& error);
    bool Wait(DWORD limit);

    std::shared_ptr<Shared> shared_;
    HANDLE thread_ = nullptr;
    // A call was handed over and not seen to return (given up, or left by an
    // exception from a message handler): the worker finishes it alone.
    bool callOut_ = false;
    bool quitting_ = false;   // the application is quitting: wait without dispatching
};
