// CFile: a binary file over a Win32 handle.
#pragma once

#include "framework/FileException.h"
#include "framework/String.h"
#include "framework/Time.h"

struct CFileStatus {
    CTime m_mtime;
    unsigned long long m_size = 0;
};

class CFile {
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        typeBinary = 0x8000
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the cause in *error when given.
    bool Open(const char* path, unsigned flags, CFileException* error = nullptr);
    // FALSE when the system could not finish the file (the last writes may be lost).
    bool Close();
    bool IsOpen() const;

    // Bytes read; 0 at the end or on failure.
    unsigned Read(void* buffer, unsigned count);
    // FALSE when not all bytes could be written.
    bool Write(const void* buffer, unsigned count);
    unsigned long long GetLength() const;

    // Modification time and size of a file; FALSE when it does not exist.
    static bool GetStatus(const char* path, CFileStatus& status);

    // Writes size bytes to a temporary file beside path and moves it over
    // path only once every byte is written and the file closed, so a failed
    // or cut write leaves the old file as it was (and no temporary file).
    // FALSE on failure, with the cause in *error when given.
    static bool WriteReplacing(const char* path, const void* data, unsigned size, CFileException* error = nullptr);

private:
    void* handle_ = nullptr;
};
