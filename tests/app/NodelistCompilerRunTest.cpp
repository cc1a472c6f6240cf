/*
 * Runs the nodelist compiler on a tiny list, first through the main thread's compile message and
 * then through its progress window. SetUp writes an ini file and a three-line nodelist, names that
 * list in the configuration and points the lookup at an output file that does not exist yet. The
 * tests then process events and judge the result by the lookup, the output file or the window's
 * texts. Globals such as ExitRequested are shared between tests, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "app/MsgDispatcher.h"
#include "config/ini/MemVorIni.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/MessageIds.h"
#include "dialogs/NodelistCompiler.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

class NodelistCompileMessage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "nodelist-compile-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        const std::string ini = dir / "mailer.ini";
        std::ofstream(ini) << "[Main]\r\nDefaultZone=2\r\n";
        InitMemVorIni(ini);
        SetCfg(std::make_unique<TCfgContainer>());
        AfterLoad(Cfg());
        // The records nest: zone 2, then net 5020, then node 1 inside it, which gives the address
        // 2:5020/1 that the first test looks up.
        std::ofstream(dir / "NODELIST.042") << "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                                               "Host,5020,Net,Town,Op,7-095-111-0000,9600,CM\r\n"
                                               ",1,One,Town,Op,7-095-111-0001,9600,\r\n";
        // The configured name has %%% where the file just written has 042, so the compiler must
        // find the real file from the pattern.
        Cfg().NodelistData->Files->Add(dir / "NODELIST.%%%");
        DoneNdlUtil();
        SetNodelistFile(dir / "nodelist.bin");
        InitNdlUtil();
        CreateMsgDispatcher();
    }
    void TearDown() override {
        FreeMsgDispatcher();
        // Left set, this would keep the next test's compile message from starting anything.
        ExitRequested = false;
        DoneNdlUtil();
        SetNodelistFile("");
        SetCfg(nullptr);
        (void)DoneMemVorIni();
    }

    TempDir dir;
};

} // namespace

TEST_F(NodelistCompileMessage, TheCompileMessageCompilesTheConfiguredNodelists) {
    PostMainMsg(WM_COMPILE_NODELIST);
    // One pass over the events must be enough: the checks below expect the compilation to be over
    // and the lookup to see the new list.
    QCoreApplication::processEvents();
    EXPECT_FALSE(NodelistCompiling);
    const TFidoNode* node = FindNode(SetFidoAddr(2, 5020, 1, 0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name, "One");
}

TEST_F(NodelistCompileMessage, NoCompilationStartsOnceTheProgramIsExiting) {
    ExitRequested = true;
    PostMainMsg(WM_COMPILE_NODELIST);
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(dir / "nodelist.bin"));
}

TEST_F(NodelistCompileMessage, TheProgressWindowShowsTheEndAndThenCloses) {
    // The false turns auto-close off, so the window stays open with its final texts for the
    // checks.
    TNodelistCompiler window(false);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Compiling The Nodelist");
    EXPECT_TRUE(NodelistCompiling);
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return window.Finished();
    }));
    EXPECT_EQ(window.StatusText(), "Compiling Finished");
    EXPECT_EQ(window.findChild<QPushButton*>("bStop")->text(), "OK");
    // The zone and host lines count as nodes too: 1 + 1 + 1 = 3.
    EXPECT_EQ(window.findChild<QLabel*>("lNodes")->text(), "3");
    EXPECT_EQ(window.findChild<QLabel*>("lFile")->text(), "");
    EXPECT_TRUE(window.isVisible()) << "without auto-close the window waits for the user";
    // The same button that stops a running compilation now closes the window.
    window.findChild<QPushButton*>("bStop")->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(NodelistCompileMessage, StopClosesTheWindowOnlyWhenTheCompilationHasEnded) {
    TNodelistCompiler window(false);
    window.show();
    window.findChild<QPushButton*>("bStop")->click();
    // Such a short list may be finished by the time of the click, so either state is accepted.
    // What must not happen is a closed window with the compilation still running.
    EXPECT_TRUE(window.isVisible() || window.Finished());
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return !window.isVisible();
    }));
    EXPECT_TRUE(window.Finished());
}
