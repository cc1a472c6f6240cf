#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/QtUiServices.h"
#include "app/Termination.h"
#include "tests/app/OffscreenApp.h"

namespace {

struct ScopedTermination {
    ~ScopedTermination() { ResetTerminationRequest(); }
};

} // namespace

// A termination signal while a question is open answers it as cancelled and lets nothing ask
// again, so the shutdown runs to its end.
TEST(Termination, SignalDuringAQuestionCancelsItAndLaterQuestions) {
    EnsureWindowTestApplication();
    ScopedTermination reset;
    TQtUiServices ui;
    struct Row {
        uint32_t flags;
        int answer;
    } rows[] = {{MbRetryCancel, IdCancel}, {MbYesNo, IdNo}};
    for (const Row& r : rows) {
        ui.SetUnattended(false);
        ResetTerminationRequest();
        bool seen = false;
        std::function<void()> arm = [&] {
            QTimer::singleShot(20, [&] {
                if (!QApplication::activeModalWidget()) return arm();
                seen = true;
                OnTerminationRequest(ui);
            });
        };
        arm();
        TMsgBoxRequest request;
        request.Text = "Can't write config.bin";
        request.Flags = r.flags;
        EXPECT_EQ(ui.MessageBox(request), r.answer) << r.flags;
        EXPECT_TRUE(seen);
        EXPECT_TRUE(TerminationRequested());
        // The next question is not shown at all.
        EXPECT_EQ(ui.MessageBox(request), r.answer);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
