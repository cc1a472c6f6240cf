#pragma once
// A scratch image made to the size of another, for drawings combined into it.

#include <QImage>

class TBltBitmap : public QImage {
public:
    // Same size as bitmap, filled with the window frame colour.
    void MakeLike(const QImage& bitmap);
};
