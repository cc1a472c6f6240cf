/*
 * Checks which interface language is used at start and that a mistyped ini path is reported. Each
 * test writes a small mailer.ini, loads it with InitMemVorIni and ends with DoneMemVorIni, which
 * writes the values back and must return no error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/IniFallback.h"
#include "app/StartLanguage.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "resources/LngIds.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"

// Until mailer.ini names a language the interface speaks the locale's (an English machine got a
// Russian master-password prompt); the choice is what mailer.ini names from then on.
TEST(StartLanguage, TheLocaleDecidesUntilMailerIniNamesALanguage) {
    struct Case {
        const char* named; // the [Interface] Language line, or nothing
        const char* locale;
        int32_t language;
    };
    const Case cases[] = {
        {nullptr, "en_US", 0}, {nullptr, "ru_RU", 1}, {nullptr, "C", 0}, {"1", "en_US", 1}, {"0", "ru_RU", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.named ? c.named : "none") << " " << c.locale);
        TempDir dir;
        const std::string ini = dir / "mailer.ini";
        {
            // The inner block closes the file, so its text is on disk before it is loaded.
            std::ofstream out(ini);
            out << "[Paths]\r\nHomeDir=" << dir.Path().string() << "\r\n";
            if (c.named) out << "[Interface]\r\nLanguage=" << c.named << "\r\n";
        }
        InitMemVorIni(ini);
        SetStartLanguage(c.locale);
        EXPECT_EQ(GetIniLanguage(), c.language);
        EXPECT_EQ(LngStr(LngLogonMessage) == "Logon Message", c.language == 0);
        ASSERT_FALSE(DoneMemVorIni().has_value());
        // Loading again reads the language from the file rather than from memory.
        InitMemVorIni(ini);
        EXPECT_EQ(GetIniLanguage(), c.language) << "kept in mailer.ini";
        ASSERT_FALSE(DoneMemVorIni().has_value());
        // The language is global, so it is set back for the next case.
        SetLanguage(0);
    }
}

TEST(StartLanguage, AMistypedIniFileIsSaidInANotice) {
    TRecordingUi ui;
    TempDir dir;
    const std::string used = dir / "mailer.ini";
    std::ofstream(used) << "[Paths]\r\nHomeDir=" << dir.Path().string() << "\r\n";
    InitMemVorIni(used);
    ReportIniFallback(used);
    // Neither the file in use nor an empty path counts as a mistake.
    ReportIniFallback("");
    EXPECT_TRUE(ui.Notices.empty());
    ReportIniFallback(dir / "maler.ini");
    ASSERT_EQ(ui.Notices.size(), 1u);
    // The notice names the missing file first, then the one used instead.
    EXPECT_EQ(ui.Notices[0], FormatLng(LngStartIniMissing, dir / "maler.ini", used));
    ASSERT_FALSE(DoneMemVorIni().has_value());
}
