#include "widgets/HistoryLine.h"

#include "widgets/History.h"

THistoryLine::THistoryLine(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("THistoryLine"));
    setEditable(true);
    // The history is kept in its own order, most recent first; the box adds nothing itself.
    setInsertPolicy(QComboBox::NoInsert);
}

THistoryLine::~THistoryLine() {
    const std::string text = currentText().toStdString();
    if (!text.empty()) AddHistoryString(HistoryID, text);
}

void THistoryLine::showEvent(QShowEvent* event) {
    // Filled when first shown, after the owner has set the id.
    if (!filled_) {
        filled_ = true;
        clear();
        for (int64_t i = 0; i < HistoryCount(HistoryID); ++i)
            addItem(QString::fromStdString(GetHistoryString(HistoryID, i)));
        setCurrentIndex(count() > 0 ? 0 : -1);
    }
    QComboBox::showEvent(event);
}
