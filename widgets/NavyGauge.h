#pragma once
// The bitmap traffic gauge: a segmented scale on the traffic level and a readout in bytes per
// second below it.

#include <QFrame>
#include <QImage>
#include <array>

class TNavyGauge : public QFrame {
public:
    explicit TNavyGauge(QWidget* parent = nullptr);

    // The sum of eight one-second samples; set by the owner, who then calls update().
    int Value = 0;

    static constexpr int Blank = -1;
    static constexpr int MegaMark = 10;
    static constexpr int KiloMark = 11;
    // The four glyph codes of the readout of a value (Blank: nothing drawn).
    static std::array<int, 4> Readout(int value);
    static void Draw(QImage& target, int width, int height, int value);

protected:
    void paintEvent(QPaintEvent* event) override;
};
