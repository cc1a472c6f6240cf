#pragma once
// The nodelist compiler's progress window: a view over the compile session, which it owns from
// its creation to its destruction (the compile flag is on all that time).

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;
class TNodelistCompileSession;

class TNodelistCompiler : public QDialog {
public:
    // autoClose: the window closes itself as soon as the compilation ends.
    explicit TNodelistCompiler(bool autoClose, QWidget* parent = nullptr);
    ~TNodelistCompiler() override;

    bool Finished() const { return finished_; }
    QString StatusText() const;

    // The "Stop" button and the close box: before the end the compilation is told to stop and
    // the window closes when it has; after the end the window closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateLabels();
    void CheckDone();

    std::unique_ptr<TNodelistCompileSession> session_;
    bool autoClose_;
    bool closeRequested_ = false;
    bool finished_ = false;
    QTimer labelsTimer_;
    QTimer doneTimer_;
    QLabel* status_;
    QLabel* file_;
    QLabel* nodes_;
    QLabel* nets_;
    QPushButton* stop_;
};
