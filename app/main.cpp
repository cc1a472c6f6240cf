#include <QApplication>

#include "app/ComeOn.h"
#include "platform/Signals.h"

int main(int argc, char** argv) {
    // Before anything else, so that a close asked for during start-up is not lost.
    plat::TerminationRequestHandle();
    QApplication app(argc, argv);
    return StartMailer(argc, argv);
}
