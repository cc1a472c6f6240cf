/*
 * Compares the English and Russian text tables item by item, so that a translation cannot break
 * the code that uses it. Table cuts one language out of the shared resource list and numbers its
 * items from 0, which makes the two maps directly comparable. The tests then require the same
 * items, the same format conversions, the same lines and pieces, and a few exact texts.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/base/LngTools.h"
#include "resources/LangTables.h"

namespace {

// Form texts, messages and captions, the start-up texts, the engine's log lines and the
// event-atom types.
bool InUse(int32_t n) {
    return (n >= 10 && n <= 46) || (n >= 100 && n <= 458) || (n >= 480 && n <= 489) ||
           (n >= 945 && n <= 946) || (n >= 960 && n <= 968) || (n >= 990 && n <= 991) ||
           (n >= 995 && n <= 999) || (n >= 1000 && n <= 1066);
}

std::map<int32_t, std::string> Table(int32_t base) {
    std::map<int32_t, std::string> items;
    for (const TLngResource& r : LngResources())
        if (r.id >= base && r.id < base + 2000) items.emplace(r.id - base, std::string(r.text));
    return items;
}

size_t Characters(const std::string& utf8) {
    size_t count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so a two-byte Cyrillic letter
    // counts once.
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The format conversions of a text in order, "%%" included, as the formatter reads them.
std::vector<std::string> Placeholders(const std::string& text) {
    // For "%d%% of %s" this finds "%d", "%%" and "%s". A percent sign followed by a blank is not a
    // conversion.
    static const std::regex conversion(R"(%-?[0-9]*(\.[0-9]+)?[A-Za-z%])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator();
         ++it)
        found.push_back(it->str());
    return found;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last line end is always added, so "a\n" gives two lines and an empty text
    // gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

const std::map<int32_t, std::string>& English() {
    // Built on the first call and shared by later ones, so addresses and iterators stay valid
    // across tests.
    static const auto table = Table(LngBaseEnglish);
    return table;
}
const std::map<int32_t, std::string>& Russian() {
    static const auto table = Table(LngBaseRussian);
    return table;
}

} // namespace

TEST(LngTables, EveryItemInUseIsInBothLanguagesAndNothingElse) {
    // The loop spans the whole window that Table cuts out, so no stray item escapes the check.
    for (int32_t n = 0; n < 2000; ++n) {
        for (const auto* table : {&English(), &Russian()}) {
            const auto it = table->find(n);
            if (InUse(n)) {
                // This has to stop the test, since the lines below read through the iterator.
                ASSERT_NE(it, table->end()) << "item " << n << " missing in the "
                                            << (table == &English() ? "English" : "Russian") << " table";
                EXPECT_FALSE(it->second.empty()) << "item " << n << " is empty";
                // A string resource is read into a buffer of 4096 characters.
                EXPECT_LT(Characters(it->second), 4096u) << "item " << n;
            } else {
                EXPECT_EQ(it, table->end()) << "item " << n << " is outside the ranges in use";
            }
        }
    }
    EXPECT_EQ(English().size(), Russian().size());
}

TEST(LngTables, BothLanguagesHaveTheSamePlaceholdersInTheSameOrder) {
    for (const auto& [n, english] : English()) {
        const auto russian = Russian().find(n);
        ASSERT_NE(russian, Russian().end()) << "item " << n;
        // Arguments are passed by position, so a translation that swaps "%s" and "%d" would format
        // the wrong values even with equal counts.
        EXPECT_EQ(Placeholders(english), Placeholders(russian->second))
            << "item " << n << ":\n  " << english << "\n  " << russian->second;
    }
}

TEST(LngTables, BothLanguagesCutIntoTheSameLinesAndPieces) {
    for (const auto& [n, english] : English()) {
        const std::vector<std::string> en = Lines(english);
        const std::vector<std::string> ru = Lines(Russian().at(n));
        // Stops here on a mismatch because the loop indexes both lists with the same i.
        ASSERT_EQ(en.size(), ru.size()) << "item " << n << " has a different number of lines";
        for (size_t i = 0; i < en.size(); ++i) {
            const auto enPieces = SplitLngTokens(en[i]);
            const auto ruPieces = SplitLngTokens(ru[i]);
            EXPECT_EQ(enPieces.size(), ruPieces.size()) << "item " << n << " line " << i + 1;
            // A form text names its components in line 2 on; the names are not translated.
            if (n >= 10 && n <= 46 && i > 0 && !enPieces.empty() && !ruPieces.empty()) {
                EXPECT_EQ(enPieces[0], ruPieces[0]) << "form text " << n << " line " << i + 1;
            }
        }
    }
}

TEST(LngTables, TextsCitedByTheProgramStandAsWritten) {
    // A form text in full: the caption, then one line per component with its name before the first
    // bar.
    EXPECT_EQ(English().at(11), "Edit Event Atom\nllTyp|&Type\nbOK|OK\nbCancel|Cancel\nbHelp|Help");
    EXPECT_EQ(English().at(297), " and ");
    EXPECT_EQ(English().at(298), " or");
    EXPECT_EQ(English().at(335), "\"%s\" is not a valid FTN address");
    EXPECT_EQ(English().at(1000), "-");
    EXPECT_EQ(English().at(1066), "!");
    EXPECT_EQ(Russian().at(1000), "-");
    EXPECT_EQ(Russian().at(1066), "!");
    EXPECT_EQ(English().at(1061), "Login Script|Nodes List|Modem Cmd|RegExp|T-out Sec|T-out Cmd");
}
