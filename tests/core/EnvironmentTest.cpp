/*
 * Checks the services that stand between the program and the system: environment variables and
 * folders, file types, HTML help, bit reversal and events. The help tests depend on state shared
 * across calls, so they reset it before and after use.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/Environment.h"
#include "core/base/Events.h"
#include "core/io/BitReversal.h"
#include "core/text/GlobalFail.h"
#include "core/ui/HelpFiles.h"
#include "core/ui/qeHHInt.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

TEST(Environment, VariablesAndFolders) {
    // A long value must come back whole, not cut to some buffer size.
    ScopedEnv value("KELVO_TEST_VALUE", std::string(300, 'v'));
    EXPECT_EQ(GetEnvVar("KELVO_TEST_VALUE"), std::string(300, 'v'));
    EXPECT_EQ(GetEnvVar("KELVO_TEST_UNSET_VALUE"), "");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(GetWindowsDir(), "/data/kelvo");
    }
    // Without XDG_DATA_HOME the folder is derived from HOME.
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(GetWindowsDir(), "/home/u/.local/share/kelvo");
    EXPECT_LE(GetComputerNameStr().size(), 15u);
}

TEST(Environment, FileTypesFromTheMediaTable) {
    TFileTypes types =
        FileTypesFromMediaTable("# comment\napplication/pdf\t\tpdf\ntext/plain txt asc\nimage/x-none\n"
                                "bad/type a|b\n");
    // Entries are sorted by extension, not by media type. The type without extensions adds
    // nothing, and "a|b" is left out because "|" separates the parts of the filter.
    EXPECT_EQ(types.Filter, "text/plain (*.asc)|*.asc|application/pdf (*.pdf)|*.pdf|text/plain (*.txt)|*.txt|"
                            "All Files (*.*)|*.*");
    EXPECT_EQ(types.UpperExtensions, (std::vector<std::string>{".ASC", ".PDF", ".TXT"}));
    EXPECT_EQ(FileTypesFromMediaTable("").Filter, "All Files (*.*)|*.*");
    std::string filter = GetFileTypeFilter();
    EXPECT_TRUE(filter.ends_with("All Files (*.*)|*.*"));
    EXPECT_FALSE(IsKnownFileExt(".no-such-extension"));
    DropFileTypeFilter();
}

TEST(HtmlHelp, MissingPagesFailOnceAndForAllAndNameTheOldHelpFile) {
    ResetHtmlHelp();
    EXPECT_TRUE(HelpFileName("eng").ends_with("/help/kelvoeng.html"));
    int calls = 0;
    SetHtmlHelpHook([&](intptr_t, const std::string&, uint32_t, uintptr_t) { return ++calls; });
    // The page does not exist, so the call fails before it reaches the hook and sets the lasting
    // failure flag.
    EXPECT_EQ(CallHtmlHelp(0, "/nonexistent/kelvoeng.html::/topic.html", HhInitialize, 0), -1);
    EXPECT_TRUE(HtmlHelpFailed);
    TempDir dir;
    std::ofstream(dir / "kelvoeng.html") << "<html></html>";
    // This page exists, yet the earlier failure still decides; calls staying at 0 proves that the
    // hook was not reached.
    EXPECT_EQ(CallHtmlHelp(0, dir / "kelvoeng.html", HhDisplayToc, 0), -1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(HelpFileName("eng").ends_with("/help/kelvoeng.hlp"));

    // Once reset, the pages that exist now are found.
    ResetHtmlHelp();
    EXPECT_FALSE(HtmlHelpFailed);
    SetHtmlHelpHook([&](intptr_t, const std::string&, uint32_t, uintptr_t) { return ++calls; });
    // The 1 is the hook's own result, its first call.
    EXPECT_EQ(CallHtmlHelp(0, dir / "kelvoeng.html", HhDisplayToc, 0), 1);
    // Leaves no help state behind for other tests; the hook refers to the local calls, which ends
    // with this one.
    ResetHtmlHelp();
}

TEST(SyncUtil, ReverseBitsAndFailingEvents) {
    uint8_t bytes[] = {0x01, 0x80, 0xF0, 0xA5, 0x00};
    ReverseBits(bytes, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x0F);
    EXPECT_EQ(bytes[3], 0xA5);
    EXPECT_EQ(bytes[4], 0x00);
    // A handle without an event raises; the same calls below pass with a real one.
    EXPECT_THROW(SetEvt(THandle()), EGlobalFailure);
    EXPECT_THROW(ResetEvt(THandle()), EGlobalFailure);
    THandle ev = CreateEvt(false);
    SetEvt(ev);
    ResetEvt(ev);
}
