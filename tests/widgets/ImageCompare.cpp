/*
 * Decides whether a drawing matches its stored PNG file. Both images are converted to one format,
 * their sizes must be equal, and the pixels that differ clearly are counted against a share of the
 * area. In update mode the function saves the drawing and returns before any comparison.
 */
#include "tests/widgets/ImageCompare.h"

#include <QString>
#include <cstdlib>

::testing::AssertionResult MatchesImage(const QImage& drawn, const std::string& name) {
    const QString path = QStringLiteral(KELVO_WIDGET_IMAGES "/") + QString::fromStdString(name) + ".png";
    const QImage actual = drawn.convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIntValue("KELVO_UPDATE_IMAGES") == 1) {
        if (!actual.save(path, "PNG")) return ::testing::AssertionFailure() << "cannot write " << name;
        return ::testing::AssertionSuccess();
    }
    // Converting a null image gives a null image again, so a missing file is still noticed by the
    // next check.
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull()) return ::testing::AssertionFailure() << "no picture " << name;
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height();
    constexpr int ChannelTolerance = 64;
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            // One channel is enough to count the pixel, and a difference of exactly 64 still
            // passes.
            if (std::abs(qRed(a) - qRed(e)) > ChannelTolerance ||
                std::abs(qGreen(a) - qGreen(e)) > ChannelTolerance ||
                std::abs(qBlue(a) - qBlue(e)) > ChannelTolerance)
                ++differing;
        }
    // A glyph shifted by a pixel here and there is allowed; a moved bar or curve is not.
    const int allowed = actual.width() * actual.height() / 100;
    // The limit is one percent, rounded down: a 60 by 40 drawing has 2400 pixels, so 24 may differ
    // and the 25th fails it.
    if (differing > allowed)
        return ::testing::AssertionFailure()
               << name << ": " << differing << " pixels differ (at most " << allowed << ")";
    return ::testing::AssertionSuccess();
}
