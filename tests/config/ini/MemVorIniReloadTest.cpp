/*
 * Checks reloading the settings at run time. Tests rewrite a temporary INI file, call
 * TMemVorIni::Reload and compare the current snapshot from MemVorIni and the notices that reached
 * a recording window. A reload or an in-memory update publishes a new settings object, so
 * snapshots taken before stay as they were.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "config/ini/MemVorIni.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

class MemVorIniReload : public testing::Test {
protected:
    void SetUp() override {
        // The window must exist before the settings are created, or a notice posted at creation
        // would go unseen and the first check would prove nothing.
        window_ = RegisterWindow(sink_);
        MainWinHandle = window_;
        Write("[Interface]\r\nLanguage=1\r\n[Main]\r\nUseSpace=1\r\n");
        InitMemVorIni(path_);
    }
    void TearDown() override {
        (void)DoneMemVorIni();
        MainWinHandle = 0;
        UnregisterWindow(window_);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // reload reads it.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }

    TempDir dir_;
    // Built from dir_, so it must be declared after it.
    const std::string path_ = dir_ / "mailer.ini";
    std::shared_ptr<TRecordingSink> sink_ = std::make_shared<TRecordingSink>();
    HWND window_ = 0;
};

TEST_F(MemVorIniReload, NoticesTellWhatChanged) {
    EXPECT_TRUE(sink_->Take().empty()) << "nothing is posted at creation";

    Write("[Interface]\r\nLanguage=0\r\n[Main]\r\nUseSpace=1\r\n");
    TMemVorIni::Reload();
    EXPECT_EQ(MemVorIni()->Language, 0);
    EXPECT_EQ(sink_->Take(), (std::vector<TRecordingSink::Entry>{{WM_SET_LANGUAGE, 0}, {WM_SET_COLORS, 0}}));

    // Even with an unchanged file a reload posts the colour notice; the language notice needs a
    // change.
    TMemVorIni::Reload();
    EXPECT_EQ(sink_->Take(), (std::vector<TRecordingSink::Entry>{{WM_SET_COLORS, 0}}));

    Write("[Interface]\r\nLanguage=1\r\n[Main]\r\nUseSpace=0\r\nDisableHTMLHelp=0\r\n");
    TMemVorIni::Reload();
    EXPECT_EQ(sink_->Take(), (std::vector<TRecordingSink::Entry>{
                                 {WM_SET_TIMEOUT_KEY, 0}, {WM_SET_LANGUAGE, 1}, {WM_SET_COLORS, 0}}));
    EXPECT_TRUE(UseHtmlHelp);
}

// An editor that truncates the file and then writes it: the reload between the two must not
// take the defaults, which shutdown would then write over the user's paths.
TEST_F(MemVorIniReload, AnEmptiedFileChangesNothing) {
    Write("[Interface]\r\nLanguage=1\r\n[Paths]\r\nHomeDir=/srv/ftn\r\n");
    TMemVorIni::Reload();
    ASSERT_EQ(MemVorIni()->HomeDir, "/srv/ftn");
    (void)sink_->Take();
    Write("");
    TMemVorIni::Reload();
    EXPECT_EQ(MemVorIni()->HomeDir, "/srv/ftn");
    EXPECT_EQ(MemVorIni()->Language, 1);
    EXPECT_TRUE(sink_->Take().empty()) << "nothing changed, nothing told";
    Write("[Interface]\r\nLanguage=0\r\n[Paths]\r\nHomeDir=/srv/ftn\r\n");
    TMemVorIni::Reload();
    EXPECT_EQ(MemVorIni()->Language, 0) << "the next change reloads again";
}

TEST_F(MemVorIniReload, InMemoryChangesPublishedWhole) {
    auto before = MemVorIni();
    UpdateMemVorIni([](TMemVorIni& v) { v.Logs = "/srv/log"; });
    EXPECT_EQ(MemVorIni()->Logs, "/srv/log");
    EXPECT_NE(before->Logs, "/srv/log") << "a snapshot taken earlier does not change";
}

// Readers on other threads hold snapshots while the settings are reloaded under them; a string
// replaced in place would be a use after free here.
TEST_F(MemVorIniReload, ReadersKeepTheirSnapshotWhileReloading) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!stop) {
            auto settings = MemVorIni();
            size_t length = settings->Logs.size() + settings->ExtApps.size();
            // The lengths are 6 for /short with no applications and 203 for the long text: 201
            // characters and two applications. Another sum would mean a mix of two versions.
            EXPECT_TRUE(length == std::string("/short").size() ||
                        length == std::string(200, 'L').size() + 1 + 2);
            ++reads;
        }
    };
    // Loaded before the threads start, because the default log path from set-up may have neither
    // expected length.
    Write("[Paths]\r\nLogs=/short\r\n");
    TMemVorIni::Reload();
    std::thread a(reader), b(reader);
    for (int i = 0; i < 200; ++i) {
        Write(i % 2 ? "[Paths]\r\nLogs=/short\r\n"
                    : "[Paths]\r\nLogs=/" + std::string(200, 'L') + "\r\n[ExtApps]\r\n1=a|b\r\n2=c|d\r\n");
        TMemVorIni::Reload();
    }
    // Without this wait the readers might be stopped before they have read enough to matter.
    EXPECT_TRUE(WaitUntil([&] { return reads > 100; }));
    stop = true;
    a.join();
    b.join();
    sink_->Take();
}

} // namespace
