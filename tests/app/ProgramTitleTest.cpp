#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <thread>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/ProgramTitle.h"
#include "config/records/CfgContainer.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "engine/Mailer.h"

namespace {

void PostTitleFromALine(const std::string& text) {
    std::thread line([text] {
        auto title = std::make_unique<TProgramTitle>();
        title->Title = text;
        title->Hint = text + " hint";
        title->Balloon = text + " balloon";
        PostMainMsgObj(WM_PROGRAM_TITLE, std::move(title));
    });
    line.join();
    QCoreApplication::processEvents();
}

} // namespace

// What a line posts reaches the window and its tray on the main thread, and nothing once the
// window is gone (the shutdown frees it before the lines stop); nor does an ini notice.
TEST(ProgramTitle, LinesTitlesReachOnlyAWindowThatExists) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "program-title-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    SetCfg(std::make_unique<TCfgContainer>());
    CreateMsgDispatcher();
    CreateMailerForm();
    // In place of the window's own tray, which sets its sink once it exists.
    std::vector<std::string> tray;
    SetTrayTextSink(
        [&](const std::string& hint, const std::string& balloon) { tray.push_back(hint + "|" + balloon); });
    const QString caption = MainForm()->windowTitle();
    PostTitleFromALine("Line 1 closed");
    EXPECT_EQ(QCoreApplication::applicationName(), "Line 1 closed");
    // The window's caption names its view and stays.
    EXPECT_EQ(MainForm()->windowTitle(), caption);
    EXPECT_EQ(tray, std::vector<std::string>{"Line 1 closed hint|Line 1 closed balloon"});

    FreeMailerForm();
    PostTitleFromALine("Line 2 closed");
    PostMsg(MainWinHandle, WM_SET_LANGUAGE, 1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.size(), 1u);
    EXPECT_EQ(QCoreApplication::applicationName(), "Line 2 closed");

    SetTrayTextSink(nullptr);
    SetLanguage(0);
    QCoreApplication::setApplicationName(ProductName);
    FreeMsgDispatcher();
    SetCfg(nullptr);
}
