#pragma once
// Runs one test in another time zone and puts the old zone (and the program's offset) back.

#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "core/text/TimeUtil.h"
#include "tests/support/ScopedEnv.h"

class ScopedTz {
public:
    explicit ScopedTz(const char* tz) : env_(std::in_place, "TZ", std::string(tz)) { ::tzset(); }
    ~ScopedTz() {
        env_.reset();
        ::tzset();
        UpdateTimeZoneOffset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<ScopedEnv> env_;
};
