// The main window's part in the search window: opening it from the menu,
// Ctrl+F and a programme's "Fler sändningar".
#include "app/GuideDlg.h"

#include <string>

#include "app/SearchDlg.h"
#include "guide/Guide.h"
#include "res/resource.h"

void CGuideDlg::OpenSearch(const CString* text)
{
    if (!guide)
        return;
    if (!searchDlg)
        searchDlg = new CSearchDlg(*this);
    searchDlg->Open(text);
}

BOOL CGuideDlg::OnSearchCommand(UINT id)
{
    switch (id) {
    case ID_SEARCH:
        OpenSearch();
        return TRUE;
    case ID_MORE_BROADCASTS: {
        const int row = CommandRow();
        if (row < 0)
            return TRUE;
        // The title as one phrase; a quote in it would end the phrase, and
        // the search reads quotes in titles as blanks anyway.
        std::string title = guide->programmes[row].title.str();
        for (char& c : title)
            if (c == '"')
                c = ' ';
        const CString text = CString("\"" + title + "\"");
        OpenSearch(&text);
        return TRUE;
    }
    }
    return FALSE;
}
