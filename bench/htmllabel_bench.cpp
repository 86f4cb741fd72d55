// Paint time of the rich-text label: a programme's details, a long
// description, and texts that are nothing but entities or unclosed tags (each
// must take time in proportion to its length, not to its square).
// Build from the repository root and run under Wine:
//   i686-w64-mingw32-g++-posix -std=c++17 -O2 -I. -finput-charset=UTF-8 -fexec-charset=CP1252 -DNOMINMAX \
//     bench/htmllabel_bench.cpp controls/HtmlLabel.cpp controls/HtmlColor.cpp framework/Wnd.cpp \
//     framework/String.cpp -static -lgdi32 -luser32 -lwininet -lshell32 -ladvapi32 -o /tmp/htmllabel_bench.exe
//   wine /tmp/htmllabel_bench.exe
#include "controls/HtmlLabel.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

}  // namespace

int main()
{
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP | SS_LEFT, 0, 0, 480, 120, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    CHtmlLabel label;
    label.SubclassWindow(hwnd);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 480, 120);
    SelectObject(dc, bitmap);
    RECT client = {0, 0, 480, 120};

    const std::string details =
        "<b>Ängel på väg</b> <font color=\"90,50,50\">(3/8)</font> <a href=\"http://www.imdb.com/find?q=%C4ngel;tt=1\">"
        "<font color=\"40,40,140\">imdb</font></a><font color=\"110, 110, 110\"><hr size=1></font>"
        "<font color=\"50,90,90\">Kategori: Drama</font><br>" +
        Repeat("Svensk dramaserie om en familj som flyttar till Göteborg. ", 8);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"details text", details},
        {"details, 20 KB description", details + Repeat("Mycket lång beskrivning med många ord. ", 500)},
        {"details, 200 KB description", details + Repeat("Mycket lång beskrivning med många ord. ", 5000)},
        {"20 000 entities", Repeat("&amp;", 20000)},
        {"200 000 entities", Repeat("&amp;", 200000)},
        {"20 000 unclosed <FONT", Repeat("<FONT", 20000)},
        {"200 000 unclosed <FONT", Repeat("<FONT", 200000)},
    };
    for (const Case& c : cases) {
        label.SetHtmlText(c.text.c_str(), TRUE);
        const int rounds = c.text.size() < 5000 ? 200 : 5;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            label.DrawHtml(dc, client);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
        std::printf("%-30s %8zu bytes  %9.3f ms per paint\n", c.name, c.text.size(), ms);
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    DestroyWindow(label.UnsubclassWindow());
    DeleteObject(font);
    return 0;
}
