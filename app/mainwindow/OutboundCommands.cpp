// The outbound view's commands: the refresh from the Outbound Manager, the rescan button and the
// header.

#include <QPushButton>

#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/OutboundView.h"
#include "engine/Mailer.h"
#include "engine/outbound/Outbound.h"
#include "widgets/xOutlin.h"

namespace {

// The next round of the manager scans the tree anew and sends what it found, changed or not.
void RescanOutboundOf(TMailerForm& form) {
    if (TOutbound* outbound = Outbound()) outbound->MarkDirty();
    RescanOutbound();
    if (auto* reread = form.findChild<QPushButton*>("bReread")) reread->setEnabled(false);
}

} // namespace

void TMailerForm::RefreshOutMgr() {
    outbound_->Refresh(OutboundSnapshot());
    if (auto* reread = findChild<QPushButton*>("bReread")) reread->setEnabled(true);
}

void TMailerForm::ConnectOutboundCommands() {
    connect(findChild<QPushButton*>("bReread"), &QPushButton::clicked, this,
            [this] { RescanOutboundOf(*this); });
}
