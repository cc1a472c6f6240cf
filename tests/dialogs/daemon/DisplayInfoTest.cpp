/*
 * Opens the information window through ShowInfoText and, from a handler queued for the next modal
 * dialog, reads its caption, text and memo settings before clicking OK.
 */
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/daemon/DisplayInfo.h"
#include "tests/dialogs/DialogsTestEnv.h"

TEST(InfoWindow, ShowsTheLinesAsReadOnlyWrappedPlainTextUntilOk) {
    TStringColl lines;
    lines.Add("Poll 2:5020/1");
    lines.Add("<b>not bold</b> & more");
    lines.Add("");
    lines.Add("last");
    std::string caption, text;
    bool readOnly = false, wraps = false, stillOpen = true;
    // Queued first, because the handler runs while ShowInfoText is still showing the dialog.
    OnNextModal([&](QWidget* form) {
        caption = form->windowTitle().toStdString();
        auto* memo = Part<QPlainTextEdit>(form, "mInfo");
        text = memo->toPlainText().toStdString();
        readOnly = memo->isReadOnly();
        wraps = memo->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        Part<QPushButton>(form, "bOK")->click();
        stillOpen = form->isVisible();
    });
    ShowInfoText("Poll information - 2:5020/1", lines);
    EXPECT_EQ(caption, "Poll information - 2:5020/1");
    // The markup stays literal, and the empty third entry survives as a blank line.
    EXPECT_EQ(text, "Poll 2:5020/1\n<b>not bold</b> & more\n\nlast");
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(wraps);
    EXPECT_FALSE(stillOpen);
}
