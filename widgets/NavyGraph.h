#pragma once
// The traffic graph of the daemon view and the session history: a green grid that moves with
// the tick counter and a lime curve of the last samples, newest at the right.

#include <QFrame>
#include <QImage>

#include "widgets/GraphHistory.h"

class TNavyGraph : public QFrame {
public:
    explicit TNavyGraph(QWidget* parent = nullptr);

    // Set by the owner, who then calls update().
    int Phase = 0;
    TGraphHistory History;

    // The picture of a client area of that size.
    static void Draw(QImage& target, int width, int height, int phase, const TGraphHistory& history);

protected:
    void paintEvent(QPaintEvent* event) override;
};
