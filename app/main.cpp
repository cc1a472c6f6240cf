#include "app/Application.h"
#include "app/ComeOn.h"
#include "platform/Signals.h"
#include "platform/StdDescriptors.h"

int main(int argc, char** argv) {
    // First of all: no event, file or socket of ours may get descriptor 0, which means "none".
    plat::OpenNullOnClosedStandardDescriptors();
    // Before anything else, so that a close asked for during start-up is not lost.
    plat::TerminationRequestHandle();
    auto app = CreateApplication(argc, argv);
    return StartMailer(argc, argv);
}
