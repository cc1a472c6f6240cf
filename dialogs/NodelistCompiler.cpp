/*
 * Runs a nodelist compilation behind a small progress window. The constructor creates the session
 * and starts two timers: the slow one refreshes the labels, the fast one polls for the end.
 * CheckDone alone sets finished_, and reject and closeEvent consult that flag: before the end they
 * only ask the session to stop, afterwards they let the dialog close.
 */
#include "dialogs/NodelistCompiler.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/nodelist/CompileThread.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"
#include "widgets/TranslateForm.h"

namespace {

constexpr int LabelsIntervalMs = 1000;
// How soon the end of the compilation is seen: the thread's completion message stands in here.
constexpr int DoneCheckMs = 100;

QLabel* NamedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Without this QLabel would guess the format and could render a file name or a status as
    // markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TNodelistCompiler::TNodelistCompiler(bool autoClose, QWidget* parent)
    : QDialog(parent), autoClose_(autoClose) {
    setObjectName("NodelistCompiler");
    auto* form = new QFormLayout;
    status_ = NamedLabel("lStatus", this);
    file_ = NamedLabel("lFile", this);
    nodes_ = NamedLabel("lNodes", this);
    nets_ = NamedLabel("lNets", this);
    form->addRow(NamedLabel("llStatus", this), status_);
    form->addRow(NamedLabel("llFile", this), file_);
    form->addRow(NamedLabel("llNodes", this), nodes_);
    form->addRow(NamedLabel("llNets", this), nets_);
    stop_ = new QPushButton(this);
    stop_->setObjectName("bStop");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    TranslateForm(this, LngFormNodelistCompiler);
    connect(stop_, &QPushButton::clicked, this, &TNodelistCompiler::reject);

    session_ = std::make_unique<TNodelistCompileSession>(CompileJobFromConfig());
    connect(&labelsTimer_, &QTimer::timeout, this, [this] { UpdateLabels(); });
    connect(&doneTimer_, &QTimer::timeout, this, [this] { CheckDone(); });
    labelsTimer_.start(LabelsIntervalMs);
    doneTimer_.start(DoneCheckMs);
    // The first tick is a second away; this fills the labels at once.
    UpdateLabels();
}

// Defined here because the session type is only forward-declared in the header, and unique_ptr
// needs the full type to delete it.
TNodelistCompiler::~TNodelistCompiler() = default;

QString TNodelistCompiler::StatusText() const {
    return status_->text();
}

void TNodelistCompiler::UpdateLabels() {
    const TCompileProgress p = session_->Progress();
    status_->setText(QString::fromStdString(session_->StatusText()));
    file_->setText(QString::fromStdString(p.CurrentFile));
    nodes_->setText(QString::fromStdString(WithThousands(p.Nodes)));
    nets_->setText(QString::fromStdString(WithThousands(p.Nets)));
}

void TNodelistCompiler::CheckDone() {
    if (finished_ || !session_->Finished()) return;
    // Must be true before the queued close arrives: closeEvent and reject keep the window open
    // until then.
    finished_ = true;
    session_->Acknowledge();
    // One last refresh, since the timer that does it is stopped next and the labels may be up to a
    // second old.
    UpdateLabels();
    labelsTimer_.stop();
    doneTimer_.stop();
    if (closeRequested_ || autoClose_) {
        QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
        return;
    }
    // The button keeps its connection to reject, which from now on closes the window.
    stop_->setText("OK");
    file_->clear();
}

void TNodelistCompiler::reject() {
    if (finished_) {
        QDialog::reject();
        return;
    }
    // Remembered so that CheckDone closes the window even without autoClose_.
    closeRequested_ = true;
    session_->RequestStop();
}

void TNodelistCompiler::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    reject();
}
