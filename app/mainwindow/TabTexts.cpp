#include "app/mainwindow/TabTexts.h"

#include <QHash>
#include <QTabBar>

#include <optional>
#include <vector>

namespace {

// At Index, one tab removed, or a tab of Text inserted.
struct TTabEdit {
    int Index;
    bool Insert;
    QString Text;
};

std::vector<TTabEdit> PlanTabEdits(QStringList have, const QStringList& want) {
    // How often each text is still wanted from the next one on: a tab whose text is not is gone.
    QHash<QString, int> ahead;
    for (const QString& text : want) ++ahead[text];
    std::vector<TTabEdit> edits;
    qsizetype i = 0;
    // The first i tabs hold the first i texts.
    for (const QString& text : want) {
        while (i < have.size() && have[i] != text && ahead.value(have[i]) == 0) {
            edits.push_back({static_cast<int>(i), false, {}});
            have.removeAt(i);
        }
        if (i == have.size() || have[i] != text) {
            edits.push_back({static_cast<int>(i), true, text});
            have.insert(i, text);
        }
        --ahead[text];
        ++i;
    }
    while (have.size() > i) {
        edits.push_back({static_cast<int>(have.size() - 1), false, {}});
        have.removeLast();
    }
    return edits;
}

// A shown bar lays all its tabs out again at every edit; a hidden one once, when it shows again.
// The focus waits on the window meanwhile: a hidden bar would hand it to the next control, and
// the log pane, for one, stops following its end when it gets the focus.
class TLayoutOnce {
public:
    explicit TLayoutOnce(QTabBar& bar) : bar_(bar), focused_(bar.hasFocus()) {
        if (focused_) bar_.window()->setFocus(Qt::OtherFocusReason);
        bar_.hide();
    }
    ~TLayoutOnce() {
        bar_.show();
        if (focused_) bar_.setFocus(Qt::OtherFocusReason);
    }
    TLayoutOnce(const TLayoutOnce&) = delete;
    TLayoutOnce& operator=(const TLayoutOnce&) = delete;

private:
    QTabBar& bar_;
    const bool focused_;
};

} // namespace

int SetTabTexts(QTabBar& bar, const QStringList& texts) {
    QStringList have;
    for (int i = 0; i < bar.count(); ++i) have << bar.tabText(i);
    const std::vector<TTabEdit> edits = PlanTabEdits(have, texts);
    std::optional<TLayoutOnce> layout;
    if (edits.size() > 1 && bar.isVisible()) layout.emplace(bar);
    for (const TTabEdit& edit : edits) {
        if (edit.Insert)
            bar.insertTab(edit.Index, edit.Text);
        else
            bar.removeTab(edit.Index);
    }
    return static_cast<int>(edits.size());
}
