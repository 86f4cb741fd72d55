// CHttpTransfer: one listings file fetched into the cache on a worker thread
// of its own, through the program's one WinInet session, whose connections
// WinInet keeps alive and reuses.
//
// The worker makes every call that waits for the server, reads the body into
// memory, checks that it is a good listings file and only then writes it
// beside the cached copy and moves it over. It touches no window: the owner
// (a download or a fetch queue, on the window's thread) follows it through
// Check and the wake event and decides when it has waited long enough.
//
// WinInet under Wine cannot be interrupted: closing a handle does not end a
// connect or a receive in progress, and closing a request whose body has not
// been read reads the rest of it. So a transfer that is given up is simply
// left to its worker, which stores nothing and closes its handles itself once
// its call returns; the owner never waits for it, and neither does the
// process when it ends.
#pragma once

#include <memory>

#include "framework/String.h"
#include "framework/Win.h"
#include "listings/FetchFailure.h"

class CHttpTransfer {
public:
    // Begins fetching object from server (port 80) into the cache as fileName
    // (a name already checked for the cache). wake, an auto-reset event, is
    // set whenever the transfer has moved on. A file of that name already
    // being fetched, or a transfer after AbortAll, finishes at once with 0.
    CHttpTransfer(const CString& server, const CString& object, const CString& fileName, BOOL onlyIfNewer,
                  const std::shared_ptr<void>& wake);
    // Gives up a transfer still running.
    ~CHttpTransfer();
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    // True once the result is known: the worker ended, or the transfer passed
    // one of its bounds (then it is given up with 0), or all were aborted.
    bool Check();
    // As CDownloadSession::Download gives; valid once Check is true.
    int Result() const { return result_; }
    // Milliseconds until the next bound would pass, at least 1.
    DWORD TimeToBound() const;
    // The body's announced length once the body has begun (-1: none
    // announced); -2 before.
    long long Announced() const;
    // The body received so far, counted in pieces of at most 1999 bytes.
    int Pieces() const;
    // True when the worker ended by itself (the result is its own).
    bool Ended() const;
    // Why the file could not be had from the server; none for 200, for the 0
    // of a copy not newer than the cached one, and for a good answer that
    // could not be stored here. Valid once Check is true.
    FetchFailure Failure() const;

    // The whole-transfer bound for a body of that announced length (-1:
    // none announced, counted as the largest body kept), in milliseconds.
    static DWORD WholeTransferLimit(long long announced);

    // Stops every transfer of the process at once; later ones finish at once
    // with 0. Waits only for a file being written into the cache (local and
    // short) to be either whole in place or gone.
    static void AbortAll();
    // Lets transfers start again; those AbortAll stopped stay stopped.
    static void Resume();
    static bool Aborted();
    // Set once AbortAll was called (manual reset, never reset).
    static HANDLE AbortEvent();

    // A new auto-reset event for the wake argument; null when none could be made.
    static std::shared_ptr<void> NewWakeEvent();

    struct Shared;

private:
    void GiveUp();
    void ReleaseName();

    std::shared_ptr<Shared> shared_;
    int result_ = 0;
    bool done_ = false;
    bool nameHeld_ = false;
    CString fileName_;
};

// Waits until wake or the abort event is set, at most timeout milliseconds,
// dispatching window messages meanwhile through PumpMessages. Once the
// application is quitting (quitting set here) its quit message stays queued
// and would end every wait at once, so it waits without dispatching.
void WaitForTransfers(HANDLE wake, DWORD timeout, bool& quitting);
