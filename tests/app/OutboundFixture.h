/*
 * Builds a complete home in a temporary directory, loads it, and starts the outbound, the
 * dispatcher, the window and the services in that order. A test body begins only once the outline
 * shows all the nodes the files stand for. Tests then change files on disk, call Rescan, and read
 * the tree through the row helpers. Those return pointers into the live tree, so a test looks its
 * rows up again after a rescan unless it is checking that they were kept.
 */
#pragma once
// The main window over a small outbound of its own, with the mailer services running, so that
// the Outbound Manager feeds the outbound view as in the program: a crash flow list naming two
// files, a normal packet, a point's hold packet, a node of another zone and a file box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/OutboundView.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "engine/Mailer.h"
#include "engine/outbound/Outbound.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "widgets/xOutlin.h"

namespace outbound_fixture {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n of flow lists as written. An existing file is replaced, so adding to
// one means writing its old text again.
inline void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutboundWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        home = dir / "home";
        outb = home / "outb";
        files = home / "files";
        fs::create_directories(outb);
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=" << home.string() << "\r\nConfig=" << home.string()
            << "\r\nLogs=" << home.string() << "/Logs\r\nFlags=" << home.string()
            << "/flags\r\nOutbound=" << outb.string()
            << "\r\n[Main]\r\nDefaultZone=2\r\n[Interface]\r\nLanguage=0\r\n";
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(InitAltConfigDir({.Dir = home, .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        InitMemVorIni(dir / "mailer.ini");
        // Comes after LoadConfig, because it also changes the loaded configuration, and before the
        // outbound and the services start, so that their first look finds every file.
        MakeOutbound();
        InitOutbound();
        CreateMsgDispatcher();
        CreateMailerForm();
        form = MainForm();
        StartMailerServices();
        form->MainTabControl->setCurrentIndex(1);
        form->MainTabControlChange();
        // The five are 2:5020/1, its point 2:5020/1.10, 2:5020/2, 2:5020/7 from the file box, and
        // 3:100/5. The wait processes events, as the view is filled while the services run.
        ASSERT_TRUE(WaitProcessing([&] { return Outline()->topLevelItemCount() == 5; }))
            << Outline()->topLevelItemCount();
    }
    void TearDown() override {
        // Polls and services end first, while the window and the dispatcher still exist. The
        // configuration goes last, after everything that was started on it.
        DropAllPolls();
        DoneMailers();
        FreeMailerForm();
        FreeMsgDispatcher();
        DoneOutbound();
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
        SetLanguage(0);
    }

    void MakeOutbound() {
        // The sizes differ widely so that a sort by size has one clear order, and two of them are
        // large enough to show the thousands separator.
        WriteFile(files / "report.zip", std::string(1000, 'z'));
        WriteFile(files / "notes.txt", std::string(10, 'n'));
        WriteFile(files / "zone3.txt", std::string(20000, '3'));
        // 2:5020/1 (net 0x139C): a crash flow list naming two files, one to kill after sending.
        WriteFile(outb / "139C0001.CLO",
                  "^" + (files / "report.zip").string() + "\r\n" + (files / "notes.txt").string() + "\r\n");
        // File names hold net and node as four hex digits each: 139C is 5020 and 0002 is node 2.
        // OUT makes it a packet of normal type.
        WriteFile(outb / "139C0002.OUT", std::string(300, 'p'));
        // A point's files lie in a directory named after its node, and the file name is the point
        // number in hex: 0000000A is point 10, so this belongs to 2:5020/1.10.
        WriteFile(outb / "139C0001.PNT" / "0000000A.HUT", std::string(50, 'h'));
        // The directory's extension is the zone in hex, while the default zone 2 uses the plain
        // outb. 0064 is 100, so this is 3:100/5.
        WriteFile(home / "outb.003" / "00640005.FLO", (files / "zone3.txt").string() + "\r\n");
        WriteFile(home / "boxes" / "box7" / "boxed.txt", "boxed");
        // Held to the end of the function, so the new file boxes are built and put in place under
        // one lock.
        TCfgLock lock;
        auto boxes = std::make_unique<TFileBoxCfgColl>();
        boxes->Root = (home / "boxes").string();
        auto box = std::make_unique<TFileBoxCfg>();
        box->Addrs = "2:5020/7";
        box->Dirs = "box7";
        box->Flavour = 8;
        boxes->Add(std::move(box));
        Cfg().FileBoxes = std::move(boxes);
    }

    TxOutlin* Outline() const { return form->OutMgrOutline; }
    QStringList NodeTexts() const {
        QStringList texts;
        for (int i = 0; i < Outline()->topLevelItemCount(); ++i) texts << Outline()->topLevelItem(i)->text(0);
        return texts;
    }
    // Accepts the address alone or followed by a space, so "2:5020/2" still finds "2:5020/2
    // (busy)" while "2:5020/1" does not match "2:5020/1.10". Gives null when no row fits.
    QTreeWidgetItem* NodeRow(const QString& address) const {
        for (int i = 0; i < Outline()->topLevelItemCount(); ++i)
            if (const QString text = Outline()->topLevelItem(i)->text(0);
                text == address || text.startsWith(address + " "))
                return Outline()->topLevelItem(i);
        return nullptr;
    }
    // The rescan button: disabled until the manager's next round has refreshed the view.
    void Rescan() {
        auto* reread = form->findChild<QPushButton*>("bReread");
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_NE(reread, nullptr);
        reread->click();
        EXPECT_FALSE(reread->isEnabled());
        EXPECT_TRUE(WaitProcessing([&] { return reread->isEnabled(); }));
    }
    // Every row as "node|file|size|type|on sent".
    QStringList Snapshot() const {
        // Walks nodes and their files in the order shown. A node without files adds nothing, and
        // the age in column 4 is left out.
        QStringList rows;
        for (int i = 0; i < Outline()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = Outline()->topLevelItem(i);
            for (int j = 0; j < node->childCount(); ++j) {
                QTreeWidgetItem* file = node->child(j);
                rows << node->text(0) + "|" + file->text(0) + "|" + file->text(1) + "|" + file->text(2) +
                            "|" + file->text(3);
            }
        }
        return rows;
    }

    TempDir dir;
    fs::path home;
    fs::path outb;
    fs::path files;
    // Borrowed: CreateMailerForm makes the window and FreeMailerForm ends it.
    TMailerForm* form = nullptr;
};

} // namespace outbound_fixture
