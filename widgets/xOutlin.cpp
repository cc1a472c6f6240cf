/*
 * Lets a tree widget take local files from a drag while other drags keep the stock tree behaviour.
 * Enter, move and drop share one test, so a drag accepted on entry is judged alike until released.
 */
#include "widgets/xOutlin.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

bool HasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    // One local file is enough: a mixed drag passes, and dropEvent leaves out its remote URLs.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

} // namespace

TxOutlin::TxOutlin(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("TxOutlin"));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void TxOutlin::dragEnterEvent(QDragEnterEvent* event) {
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        QTreeWidget::dragEnterEvent(event);
}

void TxOutlin::dragMoveEvent(QDragMoveEvent* event) {
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        QTreeWidget::dragMoveEvent(event);
}

void TxOutlin::dropEvent(QDropEvent* event) {
    if (!HasLocalFiles(event->mimeData())) {
        QTreeWidget::dropEvent(event);
        return;
    }
    DropPoint = event->position().toPoint();
    // Point and list must be complete before the handler runs, since it gets no arguments; a list
    // nobody took is freed here.
    DroppedFiles = std::make_unique<TStringColl>();
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) DroppedFiles->Add(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    if (OnApiDropFiles) OnApiDropFiles();
}
