#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// A locale whose decimal separator is a comma, built into dir; false where the system has no
// locale sources to build it from.
bool BuildCommaLocale(const TempDir& dir) {
    if (::access("/usr/bin/localedef", X_OK) != 0 ||
        !std::filesystem::exists("/usr/share/i18n/locales/ru_RU"))
        return false;
    ChildProcess localedef({"/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8", dir / "ru_RU.utf8"});
    localedef.WaitExit(std::chrono::seconds(60));
    return std::filesystem::exists(dir / "ru_RU.utf8");
}

std::string ProbeOutput(const TempDir& dir, const std::vector<std::string>& argv) {
    std::string out = dir / "out.txt";
    std::filesystem::remove(out);
    ChildProcess probe(argv, {{"LOCPATH", dir.Path().string()},
                              {"LC_ALL", "ru_RU.UTF-8"},
                              {"LANG", "ru_RU.UTF-8"},
                              {"QT_QPA_PLATFORM", "offscreen"},
                              {"PROBE_OUT", out}});
    EXPECT_EQ(probe.WaitExit(), 0);
    return TestFileText(out);
}

} // namespace

TEST(ApplicationLocale, NumbersKeepTheFullStopUnderACommaLocale) {
    TempDir dir;
    if (!BuildCommaLocale(dir)) GTEST_SKIP() << "no ru_RU locale source to build a comma locale from";
    // Without the program's routine the environment alone gives commas: the test sees the fault.
    EXPECT_EQ(ProbeOutput(dir, {KELVO_LOCALE_PROBE, "raw"}), "1,5K 1,5");
    EXPECT_EQ(ProbeOutput(dir, {KELVO_LOCALE_PROBE}), "1.5K 1.5");
}
