// CResizableDialog: a dialog whose controls follow its size. Each anchored
// control moves its top-left and bottom-right corners by a share of the change
// of the client area since the template was laid out; the window cannot be
// made smaller than that first layout. On request it also keeps the whole
// window placement in the application's profile: restored at once, saved when
// the window is destroyed.
#pragma once

#include <vector>

#include "framework/Anchor.h"
#include "framework/Dialog.h"

class CResizableDialog : public CDialog {
public:
    explicit CResizableDialog(UINT templateId, CWnd* parent = nullptr);

    // Anchors control id as it lies now; the first call also records the
    // layout that all later sizes are measured from.
    void AddAnchor(int id, CAnchor topLeft, CAnchor bottomRight);
    // Lays the anchored controls out for the current client size.
    void ArrangeLayout();

    // Restores the placement stored as "WindowPlacement" in section (the
    // rectangle alone when rectOnly), and saves it there on WM_DESTROY.
    void EnableSaveRestore(const char* section, BOOL rectOnly = FALSE);

    static const char* const kPlacementEntry;

    // The rectangle moved (and shrunk where it must be) into workArea, unless
    // enough of it lies there already to grab its caption: at least 100
    // pixels of its width (or all of it when narrower) and its top edge
    // within the area with room for a caption below it.
    static RECT FitIntoWorkArea(const RECT& window, const RECT& workArea);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Derived dialogs that handle these call the kit's handling first.
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnDestroy();

private:
    struct Anchored {
        HWND control;
        RECT initial;  // in client coordinates of the first layout
        CAnchor topLeft;
        CAnchor bottomRight;
    };

    void CreateSizeGrip();
    // The window moved to a screen of another DPI: the layout, measured in
    // pixels of the old one, is scaled to the new, and the window takes the
    // rectangle the system suggests.
    void OnDpiChanged(int dpi, const RECT& suggested);
    void RestorePlacement();
    void SavePlacement();

    std::vector<Anchored> anchors_;
    SIZE initialClient_ = {0, 0};
    SIZE minTrackSize_ = {0, 0};
    HWND sizeGrip_ = nullptr;
    int dpi_ = 96;  // of the screen the layout was measured on
    CString placementSection_;
    bool rectOnly_ = false;
};
