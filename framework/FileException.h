// Why a CFile could not be opened, as the callers need to tell the cases apart.
#pragma once

class CFileException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    // Maps a Win32 error code (GetLastError) to a cause.
    static int OsErrorToCause(unsigned long error);

    int m_cause = none;
    unsigned long m_lOsError = 0;
};
