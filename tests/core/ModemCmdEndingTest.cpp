/*
 * Checks the question asked when a modem command ends in an unusual character for its kind. Each
 * row is run twice with the answers No and then Yes, so one table covers both a refusal and a
 * confirmation. A row without a warning must pass both times and leave no box behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/ModemCmdEnding.h"
#include "tests/support/RecordingUi.h"

TEST(ModemCmdEnding, RowsTable) {
    struct Case {
        TModemCmd index;
        const char* command;
        const char* warning; // nullptr: no question
    };
    // The command is trimmed and put in capitals before it is judged and shown, so " atz " appears
    // as "ATZ". An empty Init or Hangup string passes, but an empty Dial suffix asks. For the Dial
    // prefix the rule is reversed: ending in "|" is what raises the question.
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
        // The caption goes into the warning text, so these strings must agree with the expected
        // messages above.
        const char* caption = c.index == TModemCmd::Init         ? "Init String"
                              : c.index == TModemCmd::Answer     ? "Answer String"
                              : c.index == TModemCmd::DialPrefix ? "Dial prefix String"
                              : c.index == TModemCmd::DialSuffix ? "Dial suffix String"
                                                                 : "Other String";
        // A new recorder for each row keeps answers and boxes from carrying over.
        TRecordingUi ui;
        ui.Answers = {IdNo, IdYes};
        // The first call meets IdNo and the second IdYes, so a questioned command is refused once
        // and then accepted. Swapping the two calls' expectations would break the order of the
        // answers.
        EXPECT_EQ(CheckModemCmdEnding(c.index, c.command, caption, 0), c.warning == nullptr);
        EXPECT_TRUE(CheckModemCmdEnding(c.index, c.command, caption, 0));
        if (!c.warning) {
            EXPECT_TRUE(ui.Boxes.empty());
            continue;
        }
        // Two boxes show that the earlier refusal is not remembered and the question is asked
        // again.
        ASSERT_EQ(ui.Boxes.size(), 2u);
        EXPECT_EQ(ui.Boxes[0].Text, c.warning);
        EXPECT_EQ(ui.Boxes[0].Flags & MbButtonsMask, MbYesNo);
        EXPECT_EQ(ui.Boxes[0].Flags & MbIconExclamation, MbIconExclamation);
    }
}
