// The polls view: one row per poll, newest first, in eight columns. Rows are updated in place
// so that the selection and the scroll position survive the refresh.

#include <QTreeWidget>

#include "app/mainwindow/MailerForm.h"
#include "core/ftn/FidoAddress.h"
#include "core/text/GlobalFail.h"
#include "engine/WindowFeed.h"

void TMailerForm::FillPollsList() {
    const std::vector<TPollRow> rows = PollRows();
    ++suppressChange_;
    QTreeWidget& list = *PollsListView;
    for (size_t r = 0; r < rows.size(); ++r) {
        QTreeWidgetItem* item = list.topLevelItem(static_cast<int>(r));
        if (!item) item = new QTreeWidgetItem(&list);
        for (int c = 0; c < 8; ++c) {
            const QString text = QString::fromStdString(rows[r].Texts[static_cast<size_t>(c)]);
            if (item->text(c) != text) item->setText(c, text);
        }
    }
    while (list.topLevelItemCount() > static_cast<int>(rows.size()))
        delete list.takeTopLevelItem(list.topLevelItemCount() - 1);
    --suppressChange_;
}

bool TMailerForm::SelectedPollAddress(TFidoAddress& addr, const char* command) {
    const QTreeWidgetItem* item = PollsListView->currentItem();
    if (!item || !item->isSelected()) return false;
    const std::string caption = item->text(0).toStdString();
    std::optional<TFidoAddress> parsed = ParseFidoAddr(caption);
    if (!parsed) GlobalFail("TMailerForm.%s, failed to parse \"%s\"", command, caption);
    addr = *parsed;
    return true;
}
