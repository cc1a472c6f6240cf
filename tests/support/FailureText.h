#pragma once
// What an operation that must fail says: the text of the internal error it raised.

#include <functional>
#include <string>

#include "core/text/GlobalFail.h"

inline std::string FailureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EGlobalFailure& failure) {
        return failure.what();
    }
    return "no failure";
}
