// CReminderOwner: what the announcement windows need of whoever keeps them.
// The main window implements it; the windows never know more of it.
#pragma once

class CReminderOwner {
public:
    // An on-screen display has faded out and hidden itself.
    virtual void OnOsdFinished(int id) = 0;
    // A reminder popup's window is being destroyed; the object must outlive
    // this call, so the owner frees it later.
    virtual void OnPopupClosed(int id) = 0;

protected:
    ~CReminderOwner() = default;
};
