// A line made whole in the dialogs, from a port on the simulated modem's pseudo-terminal and a
// modem of its own, survives a reload and initialises its modem when it opens.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

#include "core/base/MessageIds.h"
#include "core/threads/Ticks.h"
#include "dialogs/dialup/DialupCfg.h"
#include "engine/Mailer.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"
#include "widgets/AdvGrid.h"

namespace {

// The derived destructor runs before ~DialupTest, so the tick thread is stopped while the main
// window handle and the alternative configuration are still in place. It also runs when an ASSERT
// leaves the test body early, even before StartTickThread was reached.
class DialupLineRun : public DialupTest {
protected:
    ~DialupLineRun() override { StopTickThread(); }

    // Stops the lines, freeing each as it reports its end.
    void StopLines() {
        // StopMailerThreads calls back with the time it is ready to wait. The result of the wait
        // is ignored on purpose: after a timeout the loop simply finds no ended line to free. The
        // const_cast is needed because the message carries the line as a pointer to const, while
        // freeing takes a mutable one.
        StopMailerThreads([this](int waitMs) {
            (void)WaitUntil([this] { return Sink->Count(WM_LINE_ENDED) > 0; },
                            std::chrono::milliseconds(waitMs));
            for (const TRecordingSink::Entry& e : Sink->Take())
                if (e.Msg == WM_LINE_ENDED) (void)FreeEndedLine(const_cast<TMailerThread*>(e.Line));
        });
    }
};

// Puts "|" after each column, the last one too, so a one-column row reads "Simulated|". A missing
// row gives "<no row>", which fails the comparison with a readable text instead of dereferencing
// null.
std::string Row(QWidget* form, const char* view, int row) {
    QTreeWidgetItem* item = Part<QTreeWidget>(form, view)->topLevelItem(row);
    if (!item) return "<no row>";
    std::string text;
    for (int c = 0; c < item->columnCount(); ++c) text += item->text(c).toStdString() + "|";
    return text;
}

// An element just made in the dialogs stands last in its combo box, after the default ones, so no
// index has to be known here. With an empty box the index becomes -1, which Qt takes as no
// selection.
void PickLast(QWidget* dialog, const char* combo) {
    auto* box = Part<QComboBox>(dialog, combo);
    box->setCurrentIndex(box->count() - 1);
}

} // namespace

TEST_F(DialupLineRun, ALineMadeInTheDialogsIsSavedAndInitialisesItsModem) {
    // Declared before the dialogs and the line, so the simulated modem lives until the end of the
    // test body. StopLines must therefore come before that end, while the line still has its
    // pseudo-terminal.
    TModemSim sim(TModemScenario{}, Temp / "sim.lines");
    SetRegistry("COM3", sim.SlavePath());
    SetRegistry("COM3Lines", sim.LinesPath());
    BackdateConfig();
    const auto before = ConfigTime();
    {
        TMainConfigForm form;
        form.show();
        auto* pages = Part<QTabWidget>(&form, "pcMain");
        pages->setCurrentIndex(int(TDialupTab::Ports));
        std::string device;
        // The answer has to be armed before the click: the click on "bNew" runs the editor's modal
        // loop and returns only after the handler has closed it. That is also why device can be
        // checked right after the click.
        OnModal("DeviceConfig", [&device](QWidget* port) {
            // The list of ports counts from COM1 at index 0, so index 2 is COM3, the name that the
            // registry entries above map to the simulator.
            Part<QComboBox>(port, "cbPort")->setCurrentIndex(2);
            device = Part<QLabel>(port, "lDevice")->text().toStdString();
            Part<QComboBox>(port, "cbSpeed")->setCurrentText("57600");
            Click(port, "bOK");
        });
        Click(&form, "bNew");
        EXPECT_EQ(device, "COM3 is the device " + sim.SlavePath());

        pages->setCurrentIndex(int(TDialupTab::Modems));
        OnModal("ModemEditor", [](QWidget* modem) {
            Part<QLineEdit>(modem, "ilName")->setText("Simulated");
            // The cell is given "ATZ|", but the command the simulator is later expected to have
            // read is plain "ATZ": the bar is not part of what arrives as the command line.
            Part<TAdvGrid>(modem, "gdCommands")->SetCellText(1, 1, "ATZ|");
            Click(modem, "bOK");
        });
        Click(&form, "bNew");

        pages->setCurrentIndex(int(TDialupTab::Lines));
        OnModal("MailerLineCfgForm", [](QWidget* line) {
            Part<QLineEdit>(line, "ilName")->setText("Sim line");
            Part<QLineEdit>(line, "ilLogFile")->setText("simline.log");
            PickLast(line, "cbPort");
            PickLast(line, "cbModem");
            Click(line, "bOK");
        });
        Click(&form, "bNew");
        Click(&form, "bOK");
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_NE(ConfigTime(), before);

    // The checks below must see what was written to disk, not the objects the closed form worked
    // on.
    Reload();
    int32_t lineId = 0;
    {
        TMainConfigForm form;
        // Row 0 holds the default element, so the new one is row 1. The station's name is not
        // fixed here: it is cut from the first column of the first station row, up to the first
        // "|".
        EXPECT_EQ(Row(&form, "lvLines", 1),
                  "Sim line|" + Row(&form, "lvStations", 0).substr(0, Row(&form, "lvStations", 0).find('|')) +
                      "|COM3|Simulated|");
        EXPECT_EQ(Row(&form, "lvPorts", 1), "COM3|57600|CTS/RTS|8N1|");
        EXPECT_EQ(Row(&form, "lvModems", 1), "Simulated|");
        // The engine opens a line by its Id, so the Id is taken from the reloaded list and kept
        // beyond the form's life.
        lineId = form.Lists().List(int(TDialupTab::Lines))->Element(1)->Id;
    }

    StartTickThread();
    InstallModemControl();
    InstallSessionParts();
    std::string error;
    ASSERT_NE(OpenDialupLine(lineId, error), nullptr) << error;
    // Fetches the command lines afresh at each poll, since the line initialises its modem some
    // time after OpenDialupLine has returned.
    auto readAtz = [&] {
        std::vector<std::string> lines = sim.CommandLines();
        return std::find(lines.begin(), lines.end(), "ATZ") != lines.end();
    };
    EXPECT_TRUE(WaitUntil(readAtz, std::chrono::seconds(20)));
    StopLines();
    EXPECT_EQ(MailerThreadCount(), 0);
}
