// The modem command box by itself: Send only with a command, the command sent with one '|' at
// its end, remembered first in its history, and Close sending nothing.

#include <QComboBox>
#include <QPushButton>

#include "dialogs/daemon/ModemCmd.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/History.h"

namespace {

using ModemCmdBox = DialupTest;

QComboBox* Line(QWidget* box) {
    return Part<QComboBox>(box, "hlCommand");
}

TEST_F(ModemCmdBox, SendEndsTheCommandWithOneBarAndRemembersIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"ATZ", "ATZ|"}, {"ATZ|", "ATZ|"}, {"AT&F|ATZ", "AT&F|ATZ|"}, {"ATI||", "ATI||"}};
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed);
        std::optional<std::string> command;
        OnModal("ModemCmdForm", [typed](QWidget* box) {
            Line(box)->setEditText(typed);
            Click(box, "bSend");
        });
        command = AskModemCommand(nullptr, QPoint(10, 10));
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(*command, sent);
        EXPECT_EQ(GetHistoryString(ModemCmdHistoryId, 0), sent);
    }
    // The box offers the last command first.
    std::string offered;
    OnModal("ModemCmdForm", [&offered](QWidget* box) {
        offered = Line(box)->currentText().toStdString();
        Click(box, "bClose");
    });
    EXPECT_FALSE(AskModemCommand(nullptr, QPoint(10, 10)).has_value());
    EXPECT_EQ(offered, "ATI||");
}

TEST_F(ModemCmdBox, SendOnlyWithACommand) {
    TModemCmdForm box;
    box.show();
    Line(&box)->setEditText("");
    EXPECT_FALSE(Part<QPushButton>(&box, "bSend")->isEnabled());
    // Enter with nothing typed does not close the box either.
    box.accept();
    EXPECT_TRUE(box.isVisible());
    Line(&box)->setEditText("AT");
    EXPECT_TRUE(Part<QPushButton>(&box, "bSend")->isEnabled());
}

} // namespace
