/*
 * Wraps one Win32 file handle, with null standing for closed, and turns system error codes into
 * causes that callers can tell apart. Open closes any earlier file, the reading and writing calls
 * fail quietly on a closed object, and the destructor closes what is left. WriteReplacing builds
 * on these calls: it fills a temporary file, flushes and closes it, and only then moves it over
 * the target.
 */
#include "framework/File.h"

#include "framework/FileTime.h"
#include "framework/Win.h"

// Several codes share one cause, such as the five that mean a bad path, so the exact code is kept
// apart in m_lOsError.
int CFileException::OsErrorToCause(unsigned long error)
{
    switch (error) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

CFile::~CFile()
{
    Close();
}

bool CFile::IsOpen() const
{
    return handle_ != nullptr;
}

bool CFile::Open(const char* path, unsigned flags, CFileException* error)
{
    Close();
    DWORD access = GENERIC_READ;
    // modeRead is 0 and cannot be tested; it is what remains when neither write bit is set.
    // modeWrite wins when both are.
    if (flags & modeWrite)
        access = GENERIC_WRITE;
    else if (flags & modeReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;
    // A reader lets others read too, while a writer shares the file with nobody.
    DWORD share = (access == GENERIC_READ) ? FILE_SHARE_READ : 0;
    DWORD disposition = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so it must not get into
    // handle_, where it would count as open.
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            error->m_lOsError = GetLastError();
            error->m_cause = CFileException::OsErrorToCause(error->m_lOsError);
        }
        return false;
    }
    handle_ = h;
    return true;
}

bool CFile::Close()
{
    if (!handle_)
        return true;
    bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != FALSE;
    // Cleared even when closing failed, so that the destructor does not close the same handle
    // again.
    handle_ = nullptr;
    return closed;
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    DWORD got = 0;
    if (!handle_ || !ReadFile(static_cast<HANDLE>(handle_), buffer, count, &got, nullptr))
        return 0;
    return got;
}

bool CFile::Write(const void* buffer, unsigned count)
{
    DWORD written = 0;
    if (!handle_)
        return false;
    return WriteFile(static_cast<HANDLE>(handle_), buffer, count, &written, nullptr) && written == count;
}

unsigned long long CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!handle_ || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size))
        return 0;
    return static_cast<unsigned long long>(size.QuadPart);
}

bool CFile::GetStatus(const char* path, CFileStatus& status)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    long long seconds = 0;
    if (!FileTimeToSeconds(data.ftLastWriteTime, seconds))
        seconds = 0;
    // A time before 1970 has become 0 here, so the call still succeeds and delivers the size.
    status.m_mtime = CTime(static_cast<time_t>(seconds));
    // The high half counts units of 4 GiB: high 1 and low 5 give 4294967301. The cast comes first
    // because a 32-bit value cannot be shifted by 32.
    status.m_size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool CFile::WriteReplacing(const char* path, const void* data, unsigned size, CFileException* error)
{
    CString temporary = CString(path) + ".tmp";
    CFile file;
    if (!file.Open(temporary, modeCreate | modeWrite | typeBinary, error))
        return false;
    // On disk before it takes the old file's place, or a crash could leave
    // an empty file under the old name.
    bool written = file.Write(data, size) && FlushFileBuffers(static_cast<HANDLE>(file.handle_));
    // Saved at once, since the calls to Close and DeleteFileA below may change the last error.
    DWORD lastError = written ? NO_ERROR : GetLastError();
    // The file was opened without sharing, so it must be closed before it can be moved. A close
    // error counts only if the write had succeeded; otherwise the first error stands.
    if (!file.Close() && written) {
        written = false;
        lastError = GetLastError();
    }
    if (written && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        lastError = GetLastError();
    }
    if (written)
        return true;
    DeleteFileA(temporary);
    if (error) {
        error->m_lOsError = lastError;
        error->m_cause = CFileException::OsErrorToCause(lastError);
    }
    return false;
}
