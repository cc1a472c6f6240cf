// The bad-wazoo list of the line view: the files whose reception was cut, with what came of them,
// and the command that gives one up (its data file goes with it).

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/inbound/BadWazoo.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/base/xBase.h"
#include "core/text/NumUtil.h"
#include "platform/FileMoves.h"
#include "platform/FileOpen.h"
#include "resources/LngIds.h"

namespace {

// What tells that another program or a line rewrote badwazoo.lst.
std::pair<int64_t, int64_t> ListFileStamp(const TBWZColl& list) {
    plat::FileStatus status;
    if (!plat::StatPath(list.FileName, status)) return {-1, -1};
    return {status.WriteTime, status.Size};
}

std::string DataFileTime(const TBWZRec& entry) {
    plat::FileStatus status;
    if (!plat::StatPath(BWZDataFileName(entry), status)) return {};
    return QDateTime::fromSecsSinceEpoch(status.WriteTime).toString("dd-MMM-yyyy hh:mm:ss").toStdString();
}

} // namespace

void TMailerForm::FillBadWazooList() {
    TBWZColl* list = BWZList();
    bwListView->clear();
    if (!list) return;
    auto lock = list->Locked();
    // A list that cannot be written stays in memory; its rows are shown all the same.
    (void)list->Update();
    for (int64_t i = 0; i < list->Count(); ++i) {
        const TBWZRec& entry = *list->Entry(i);
        // Names are the senders': plain item text, never markup.
        auto* row = new QTreeWidgetItem(bwListView);
        row->setText(0, QString::fromStdString(entry.Name));
        row->setText(1, QString::fromStdString(SizeToStr(entry.Received)));
        row->setText(2, QString::fromStdString(SizeToStr(entry.Size)));
        row->setText(3, QString::fromStdString(FidoAddrStr(entry.Addr)));
        row->setText(4, QString::fromStdString(DataFileTime(entry)));
        row->setData(0, Qt::UserRole, entry.Number);
    }
    bwzStamp_ = ListFileStamp(*list);
}

void TMailerForm::CheckBadWazooFile() {
    TBWZColl* list = BWZList();
    if (!list) return;
    std::pair<int64_t, int64_t> stamp;
    {
        auto lock = list->Locked();
        stamp = ListFileStamp(*list);
    }
    if (stamp != bwzStamp_) PostMainMsg(WM_BADWAZOO_CHANGED);
}

void TMailerForm::DeleteBadWazooCommand() {
    const QTreeWidgetItem* row = bwListView->currentItem();
    TBWZColl* list = BWZList();
    if (!row || !list) return;
    const int32_t number = row->data(0, Qt::UserRole).toInt();
    std::string error;
    {
        auto lock = list->Locked();
        (void)list->Update();
        const int64_t index = list->IndexOfNumber(number);
        if (index < 0) return;
        TBWZRec* entry = list->Entry(index);
        // A file a line is receiving right now is that line's.
        if (entry->InUse) return;
        const std::string dataFile = BWZDataFileName(*entry);
        if (plat::PathExists(dataFile) && !plat::RemoveFile(dataFile)) error = dataFile;
        DeleteBWZRec(entry);
        (void)list->Update();
    }
    if (!error.empty()) ShowError("Cannot delete " + error);
    CheckBadWazooFile();
}

void TMailerForm::ConnectBadWazooCommands() {
    auto* popup = new QMenu(this);
    popup->setObjectName("pBWZ");
    QAction* remove = popup->addAction(QString());
    remove->setObjectName("mnuDelBWZ");
    QAction* toss = popup->addAction(QString());
    toss->setObjectName("mnuTossBwz");
    // The toss runs on the shown line's own thread, as its other commands do.
    connect(toss, &QAction::triggered, this, [this] { PostLineEvent(TLineCommand::TossBadWazoo); });
    connect(remove, &QAction::triggered, this, [this] { DeleteBadWazooCommand(); });
    connect(bKillBWZ, &QPushButton::clicked, this, [this] { DeleteBadWazooCommand(); });
    connect(bwListView, &QTreeWidget::customContextMenuRequested, this,
            [this, popup, remove, toss](const QPoint& at) {
                const QTreeWidgetItem* row = bwListView->currentItem();
                remove->setEnabled(row != nullptr);
                toss->setEnabled(view_ == TViewKind::Line);
                // A sender's "&" is a character of the name, not the item's key.
                const QString name = row ? row->text(0).replace('&', "&&") : QString();
                remove->setText(QString::fromStdString(FormatLng(LngDeleteFromBadWazoo, name.toStdString())));
                popup->popup(bwListView->viewport()->mapToGlobal(at));
            });
    FillBadWazooList();
}
