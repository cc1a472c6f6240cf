/*
 * Turns a readable signal descriptor into an orderly close on the main thread. The notifier
 * empties the descriptor and calls OnTerminationRequest, which records the request, gives up the
 * open modal windows and closes the main window if it exists. The record stays set until
 * ResetTerminationRequest.
 */
#include "app/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <atomic>

#include "app/MlrForm.h"
#include "app/QtUiServices.h"
#include "platform/FileIo.h"
#include "platform/Signals.h"

namespace {

std::atomic<bool> requested{false};

// The button that gives up, in the order CancellingAnswer prefers them.
void Dismiss(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Clicking a real button makes the box return that button's answer: a Yes/No box has no
        // Cancel, so No is pressed.
        for (auto which : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok}) {
            if (QAbstractButton* button = box->button(which)) {
                button->click();
                return;
            }
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

void OnTerminationRequest(TQtUiServices& ui) {
    requested = true;
    // Must come before the windows are closed: a question raised by their closing is then answered
    // at once instead of opening a new box.
    ui.SetUnattended(true);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isModal() && widget->isVisible()) Dismiss(widget);
    if (MainFormExists()) MainForm()->close();
}

void WatchTerminationSignals(TQtUiServices& ui) {
    auto* notifier = new QSocketNotifier(plat::TerminationRequestHandle(), QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&ui] {
        char drained[64];
        // The pipe is non-blocking: empty it so that one signal is one wake-up.
        while (plat::ReadHandle(plat::TerminationRequestHandle(), drained, sizeof drained) > 0) {
        }
        OnTerminationRequest(ui);
    });
}

bool TerminationRequested() {
    return requested;
}

void ResetTerminationRequest() {
    requested = false;
}
