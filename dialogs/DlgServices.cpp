/*
 * Provides the clock, waiting, and the colour and file choosers through Qt, behind an interface
 * that can be replaced. DlgServices returns the installed object, or the static Qt one when none
 * is set. The caller of SetDlgServices keeps ownership, so its object must outlive its use here.
 */
#include "dialogs/DlgServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "widgets/TColors.h"

namespace {

class TQtDlgServices : public TDlgServices {
public:
    Clock::time_point Now() override { return Clock::now(); }

    void WaitUntil(Clock::time_point then, QWidget* owner) override {
        // Remembered so that an owner that was already disabled stays so after the wait.
        const bool wasEnabled = owner && owner->isEnabled();
        if (owner) owner->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A nested loop may end early (the program is told to close): the time is waited out.
        for (auto now = Now(); now < then; now = Now()) {
            QEventLoop loop;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(then - now);
            // The cast drops the fraction, so one millisecond is added: 10.6 ms left gives an 11
            // ms timer, not one that fires early.
            QTimer::singleShot(int(left.count()) + 1, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QApplication::restoreOverrideCursor();
        if (owner && wasEnabled) owner->setEnabled(true);
    }

    std::optional<uint32_t> ChooseColor(uint32_t color, QWidget* owner) override {
        QColor chosen = QColorDialog::getColor(ColorOfTColor(color), owner);
        // An invalid colour is how Qt reports a cancelled chooser.
        if (!chosen.isValid()) return std::nullopt;
        return TColorOfColor(chosen);
    }

    std::string ChooseOpenFile(const std::string& title, const std::string& filter, QWidget* owner) override {
        // "text|pattern" pairs become Qt's "text (patterns)" lines.
        std::vector<std::string> pieces = SplitLngTokens(filter);
        QStringList filters;
        // A pair "Sounds|*.wav;*.mp3" becomes "Sounds (*.wav *.mp3)"; a last text without a
        // pattern is dropped.
        for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
            QString patterns = QString::fromStdString(pieces[i + 1]).replace(';', ' ');
            filters << QString::fromStdString(pieces[i]) + " (" + patterns + ")";
        }
        return QFileDialog::getOpenFileName(owner, QString::fromStdString(title), QString(),
                                            filters.join(";;"))
            .toStdString();
    }
};

TQtDlgServices qtServices;
TDlgServices* installed = nullptr;

} // namespace

void SetDlgServices(TDlgServices* services) {
    installed = services;
}

TDlgServices& DlgServices() {
    return installed ? *installed : qtServices;
}
