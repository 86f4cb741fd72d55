// Prints the table of xml/BestFit1252.cpp: every character of the Basic
// Multilingual Plane above U+00FF that the system's conversion to
// Windows-1252 gives as a byte of its own, with that byte. The native build
// reads listings with this table, so that it gives the bytes the Windows
// build gets from the system. Build and run from the repository root:
//   i686-w64-mingw32-g++-posix -O2 -static tools/make-best-fit-table.cpp -o /tmp/make-best-fit-table.exe
//   wine /tmp/make-best-fit-table.exe | tr -d '\r' > /tmp/table.inc
#include <windows.h>

#include <cstdio>

int main()
{
    int count = 0;
    for (unsigned u = 0x100; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;  // surrogates are no characters of their own
        const WCHAR unit = static_cast<WCHAR>(u);
        char byte = 0;
        BOOL usedDefault = FALSE;
        if (WideCharToMultiByte(1252, 0, &unit, 1, &byte, 1, "?", &usedDefault) != 1 || usedDefault)
            continue;
        std::printf("%s{0x%04X, 0x%02X},", count % 6 == 0 ? "\n    " : " ", u, static_cast<unsigned char>(byte));
        ++count;
    }
    std::printf("\n");
    std::fprintf(stderr, "%d characters\n", count);
    return 0;
}
