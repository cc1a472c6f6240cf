#pragma once
// A simulated modem's scenario from its text; a text that does not parse fails the test.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/modem/ModemScenario.h"

inline TModemScenario Scenario(const std::string& text) {
    std::string error;
    std::optional<TModemScenario> s = TModemScenario::Parse(text, error);
    if (!s) ADD_FAILURE() << error;
    return s.value_or(TModemScenario{});
}
