#include "app/Application.h"
#include "app/ComeOn.h"
#include "platform/DescriptorLimit.h"
#include "platform/Signals.h"
#include "platform/StdDescriptors.h"

int main(int argc, char** argv) {
    // First of all: no event, file or socket of ours may get descriptor 0, which means "none".
    plat::OpenNullOnClosedStandardDescriptors();
    // The daemon's sessions at once need more descriptors than a stock soft limit allows.
    (void)plat::RaiseDescriptorLimit();
    // Before anything else, so that a close asked for during start-up is not lost.
    plat::TerminationRequestHandle();
    auto app = CreateApplication(argc, argv);
    return StartMailer(argc, argv);
}
