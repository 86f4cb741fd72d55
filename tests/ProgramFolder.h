// A fresh program folder under the temporary folder for one test: the
// program's globals point at it while it lives, and it goes with everything
// in it afterwards.
#pragma once

#include "framework/Globals.h"
#include "framework/String.h"
#include "framework/Win.h"

// Removes a folder with everything in it.
inline void RemoveTree(const CString& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(folder + "\\*", &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            CString name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            CString path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder);
}

class CProgramFolder {
public:
    // withData: the cache folder "data" exists from the start.
    CProgramFolder(const char* label, bool withData)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        static int counter = 0;
        path.Format("%svistrel-%s-%lu-%d\\", temp, label, GetCurrentProcessId(), ++counter);
        // Process ids come round again: a folder of an earlier run must not
        // lend its files.
        RemoveTree(path.Left(path.GetLength() - 1));
        CreateDirectoryA(path, nullptr);
        data = path + "data\\";
        if (withData)
            CreateDirectoryA(path + "data", nullptr);
        g_programFolder = path;
    }
    ~CProgramFolder() { RemoveTree(path.Left(path.GetLength() - 1)); }
    CProgramFolder(const CProgramFolder&) = delete;
    CProgramFolder& operator=(const CProgramFolder&) = delete;

    CString path;  // with a trailing backslash
    CString data;  // the cache folder, with a trailing backslash
};
