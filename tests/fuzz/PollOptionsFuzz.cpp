// The option text of an external poll: four number lists, the sleep minutes and the time-out
// exit code, read token by token. Every token is consumed or refused with a message, and the
// forms that raise for a bad text agree with the parsers.
//
// Input: a 16-bit value looked up in the number lists, then the option text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn/PollParams.h"
#include "core/text/GlobalFail.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int64_t value = input.ConsumeIntegral<uint16_t>();
    std::string text = input.ConsumeRemainingBytesAsString();

    for (int list = 0; list < 4; ++list) {
        const size_t before = text.size();
        std::string err;
        const bool has = NumListHas(text, value, &err);
        FuzzCheck(text.size() <= before && !(has && !err.empty()), "a list is consumed");
    }
    const std::string sleepText = text;
    std::string err;
    const auto sleep = ParsePollSleep(text, &err);
    FuzzCheck(sleep.has_value() == err.empty(), "a sleep fails with a message");
    if (sleep) {
        FuzzCheck(*sleep == PollSleepNoLimit || *sleep >= 0, "a sleep is a time or no limit");
        FuzzCheck(PollSleepMSecs(sleepText) == *sleep, "the raising form agrees");
    } else {
        bool raised = false;
        try {
            (void)PollSleepMSecs(sleepText);
        } catch (const EGlobalFailure&) {
            raised = true;
        }
        FuzzCheck(raised, "the raising form refuses a bad sleep");
    }
    const std::string codeText = text;
    std::string codeErr;
    const auto code = ParsePollExitCode(text, &codeErr);
    FuzzCheck(code.has_value() == codeErr.empty(), "an exit code fails with a message");
    if (code) FuzzCheck(PollTimeoutExitCode(codeText) == *code, "the raising form agrees");
    return 0;
}
