#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ModemCmdEnding.h"

namespace {

class TAnsweringOwner : public TCheckOwner {
public:
    explicit TAnsweringOwner(bool yes) : yes_(yes) {}
    void ShowError(const std::string&) override {}
    bool AskYesNoWarn(const std::string& text) override {
        Asked.push_back(text);
        return yes_;
    }
    std::vector<std::string> Asked;

private:
    bool yes_;
};

} // namespace

TEST(ModemCmdEnding, RowsTable) {
    struct Case {
        TModemCmd index;
        const char* command;
        const char* warning; // nullptr: no question
    };
    const Case cases[] = {
        {TModemCmd::Init, "ATZ|", nullptr},
        {TModemCmd::Init, " atz ",
         "Init String (\"ATZ\") ends with \"Z\" character, but the usual ending character for the Init "
         "String is "
         "\"|\". This can cause further troubles. Continue anyway?"},
        {TModemCmd::Init, "", nullptr},
        {TModemCmd::Answer, "~~~", nullptr},
        {TModemCmd::Answer, "ATA!", nullptr},
        {TModemCmd::DialPrefix, "ATDT", nullptr},
        {TModemCmd::DialPrefix, "ATDT|",
         "Dial prefix String (\"ATDT|\") ends with \"|\" character, but the usual ending character for the "
         "Dial "
         "prefix String is \"non-CR\". This can cause further troubles. Continue anyway?"},
        {TModemCmd::DialSuffix, "",
         "Dial suffix String is empty, but the usual ending character for it is \"!\". This can cause "
         "further "
         "troubles. Continue anyway?"},
        {TModemCmd::DialSuffix, "!", nullptr},
        {TModemCmd::Hangup, "", nullptr},
        {TModemCmd::Info, "ATI", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const char* caption = c.index == TModemCmd::Init         ? "Init String"
                              : c.index == TModemCmd::Answer     ? "Answer String"
                              : c.index == TModemCmd::DialPrefix ? "Dial prefix String"
                              : c.index == TModemCmd::DialSuffix ? "Dial suffix String"
                                                                 : "Other String";
        TAnsweringOwner no(false);
        EXPECT_EQ(CheckModemCmdEnding(c.index, c.command, caption, &no), c.warning == nullptr);
        EXPECT_EQ(no.Asked, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        TAnsweringOwner yes(true);
        EXPECT_TRUE(CheckModemCmdEnding(c.index, c.command, caption, &yes));
    }
}
