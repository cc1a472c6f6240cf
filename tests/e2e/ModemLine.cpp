/*
 * Parses scenario text; an error marks the running test failed without ending it and yields a
 * default scenario.
 */
#include "tests/e2e/ModemLine.h"

#include <gtest/gtest.h>

TModemScenario ModemScenarioOf(const std::string& text) {
    std::string error;
    std::optional<TModemScenario> scenario = TModemScenario::Parse(text, error);
    if (!scenario) ADD_FAILURE() << error << "\n" << text;
    return scenario.value_or(TModemScenario{});
}
