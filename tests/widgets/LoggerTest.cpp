/*
 * Tests the scrolling log view on a real form with a second widget that can take the focus. Focus
 * is the switch: without it the view follows the newest line, and with it the keys scroll and the
 * position stays put. Fill hands the fixture's line collection to the view, and positions are
 * computed from VisibleRows() so they do not depend on the exact row height.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "core/coll/StringColl.h"
#include "core/ui/ScrollBars.h"
#include "tests/widgets/ImageCompare.h"
#include "widgets/Logger.h"

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&form);
        logger = new TLogger(&form);
        other = new QPushButton(&form);
        layout->addWidget(logger);
        layout->addWidget(other);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        // A size in pixels does not change with the screen resolution, which keeps the drawing
        // comparable with its picture.
        font.setPixelSize(12);
        logger->setFont(font);
        logger->setFixedSize(220, 120);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The button takes the focus so that the logger starts out following.
        other->setFocus();
    }
    void Fill(int count) {
        for (int i = 1; i <= count; ++i) lines.Add("line " + std::to_string(i));
        logger->SetLines(&lines);
        logger->Refresh(false);
    }

    QWidget form;
    TLogger* logger = nullptr;
    QPushButton* other = nullptr;
    TStringColl lines;
};

TEST_F(LoggerTest, FewLinesShowFromTheTop) {
    Fill(3);
    EXPECT_TRUE(logger->Follow);
    EXPECT_EQ(logger->VerticalPos(), 0);
}

TEST_F(LoggerTest, FollowKeepsTheLastLineInView) {
    Fill(50);
    // The position is the first row shown, and the formula leaves one row free below the last
    // line: with 8 visible rows it would be 50 - 8 + 1 = 43.
    EXPECT_EQ(logger->VerticalPos(), 50 - logger->VisibleRows() + 1);
    lines.Add("line 51");
    // The view holds the same collection and is told of the added line through this mark before
    // Refresh.
    logger->LinesChanged = true;
    logger->Refresh(false);
    EXPECT_EQ(logger->VerticalPos(), 51 - logger->VisibleRows() + 1);
}

TEST_F(LoggerTest, KeysScrollAndStopFollowing) {
    Fill(50);
    logger->setFocus();
    EXPECT_FALSE(logger->Follow) << "focus stops following";
    QTest::keyClick(logger, Qt::Key_Home);
    EXPECT_EQ(logger->VerticalPos(), 0);
    QTest::keyClick(logger, Qt::Key_Down);
    EXPECT_EQ(logger->VerticalPos(), 1);
    QTest::keyClick(logger, Qt::Key_PageDown);
    // The page step starts from position 1, where the Down key left the view; Ctrl+Up below goes
    // back by one page to the same place.
    const int page = 1 + std::min(logger->VisibleRows(), 51);
    EXPECT_EQ(logger->VerticalPos(), page);
    QTest::keyClick(logger, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(logger->VerticalPos(), 1);
    QTest::keyClick(logger, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(logger->VerticalPos(), 50) << "the move to the end goes to the line count";
    // A letter key must not move the view.
    QTest::keyClick(logger, Qt::Key_A);
    EXPECT_EQ(logger->VerticalPos(), 50);
    // Losing the focus turns following on again and brings the view back from 50 to its normal end
    // position.
    other->setFocus();
    EXPECT_TRUE(logger->Follow);
    EXPECT_EQ(logger->VerticalPos(), 50 - logger->VisibleRows() + 1);
}

TEST_F(LoggerTest, ShowsTheVisibleRows) {
    lines.Add("Kelvo started");
    lines.Add("<b>not bold</b> shown as it came");
    lines.Add(std::string(60, '='));
    logger->SetLines(&lines);
    // Grabbing the viewport leaves the frame and the scroll bars out of the picture.
    EXPECT_TRUE(MatchesImage(logger->viewport()->grab().toImage(), "logger"));
}

} // namespace
