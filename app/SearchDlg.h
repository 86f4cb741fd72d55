// CSearchDlg: the modeless search window of the main window. It finds
// programmes by a few words in every cached schedule file and acts on them as
// the guide list does. One object lives as long as the main window: closing
// only hides it, so the text and the files it has read stay for next time
// (nothing of it is saved).
#pragma once

#include <vector>

#include "controls/GuideListCtrl.h"
#include "framework/Button.h"
#include "framework/Edit.h"
#include "framework/ResizableDialog.h"
#include "framework/Static.h"
#include "guide/GuideSearch.h"

class CGuideDlg;
class CGuide;

class CSearchDlg : public CResizableDialog {
public:
    explicit CSearchDlg(CGuideDlg& owner);
    ~CSearchDlg() override;

    // Shows the window (creating it the first time) in front, with the focus
    // in its text field. With a text, searches for it in titles at once.
    void Open(const CString* text = nullptr);
    // Searches at once for what the window holds, keeping the selected programme selected.
    void RunSearch();

    // The selected result, -1 for none.
    int SelectedRow() const;
    // The programme commands on a result; FALSE for an id that is none of them.
    BOOL RunCommand(UINT id, int row);
    // Where a result is in the main list, -1 when it is not there.
    int MainListRow(const CSearchHit& hit) const;

    BOOL OnInitDialog() override;
    BOOL OnUpdateCommandUI(CCmdUI* cmdUI) override;

    CEdit textEdit;
    CButton titleCheck;
    CButton descCheck;
    CButton categoryCheck;
    CButton chosenCheck;
    CGuideListCtrl resultList;
    CStatic countText;
    std::vector<CSearchHit> results;

    // How long typing must pause before the search runs, in milliseconds.
    static const UINT kTypingPause = 250;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Enter acts on the selected result; Escape and the close box hide the window.
    void OnOK() override;
    void OnCancel() override;

private:
    CGuide* Guide() const;
    int Fields() const;
    void SizeColumns();
    void ShowCount();
    // The context menu of the result at a screen point (from the keyboard the
    // list gives a point on the selected one).
    void OnContextMenu(POINT at);
    // Enter and a double click: the reminder of the row, added or (the user's own) removed.
    void ToggleReminder(int row);
    void ShowInList(int row);
    // The main list's row of a result, redrawn in its new state.

    CGuideDlg& owner_;
    CGuideSearch search_;
    // What the window shows, kept while it is hidden.
    CString text_;
    bool fields_[3] = {true, false, false};
    bool onlyChosen_ = false;
    int menuRow_ = -1;  // the result the open context menu acts on
};

// Ctrl+F in the main window or the search window, and the dialog keys of
// the search window (Tab, Enter, Escape), which the main window's modal
// loop would otherwise not give it.
void InstallSearchKeys(CGuideDlg* owner);
// Only the owner that installed them takes them away.
void RemoveSearchKeys(CGuideDlg* owner);
