// The program's entry point and its one application object.
#include "app/GuideApp.h"

#ifdef VISTREL_CLOCK_TEST
#include "app/GuideDlg.h"

// The end-to-end tests' build: the clock the program reads runs ahead of the
// machine's by as many seconds as the named shared value says (none: 0), so
// that a test can pass midnight or the hour without waiting for it. The
// timers keep the machine's pace.
class CClockTestDlg : public CGuideDlg {
protected:
    CTime CurrentTime() const override
    {
        static const volatile LONG* offset = nullptr;
        if (!offset) {
            if (HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Vistrel-clock-offset"))
                offset = static_cast<const volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(LONG)));
        }
        return CTime(time(nullptr) + (offset ? *offset : 0));
    }
};

class CClockTestApp : public CGuideApp {
public:
    CGuideDlg* CreateMainDialog() override { return new CClockTestDlg; }
};

static CClockTestApp theApp;
#else
static CGuideApp theApp;
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->SetInstance(instance);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    app->InitInstance();
    return app->ExitInstance();
}
