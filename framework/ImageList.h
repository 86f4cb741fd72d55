// CImageList: a view of a system image list. It does not own the handle: the
// list view that hands it out keeps it.
#pragma once

#include "framework/Win.h"

class CImageList {
public:
    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
    // The size of one image; 0 x 0 without an image list.
    SIZE GetImageSize() const
    {
        int cx = 0, cy = 0;
        if (!m_hImageList || !ImageList_GetIconSize(m_hImageList, &cx, &cy))
            cx = cy = 0;
        return SIZE{cx, cy};
    }
};
