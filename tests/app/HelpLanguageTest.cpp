#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/HelpLanguage.h"
#include "config/ini/RegSwitches.h"
#include "core/ui/HelpFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The help pages live beside the program: here, beside the test program.
class HelpPages {
public:
    explicit HelpPages(std::initializer_list<const char*> langs) {
        for (const char* lang : langs) {
            fs::create_directories(fs::path(HelpFileName(lang)).parent_path());
            std::ofstream(HelpFileName(lang)).flush();
            made_.push_back(HelpFileName(lang));
        }
    }
    ~HelpPages() {
        for (const std::string& file : made_) fs::remove(file);
        std::error_code ec;
        fs::remove(fs::path(HelpFileName("eng")).parent_path(), ec); // only when empty
    }

private:
    std::vector<std::string> made_;
};

} // namespace

TEST(HelpLanguage, ChoiceByRegistryAndPagesPresent) {
    TempDir dir;
    ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
    struct Row {
        const char* stored;
        std::initializer_list<const char*> pages;
        int lcid;
        const char* storedAfter;
    } rows[] = {
        {"", {}, 0, ""},
        {"rus", {}, 0, ""},                // a value without pages is cleared
        {"", {"rus", "eng"}, 2057, "eng"}, // English first among the present ones
        {"rus", {"rus", "eng"}, 25, "rus"},
        {"RUS", {"rus"}, 25, "rus"}, // the stored value is compared in exact case
        {"ger", {"dut", "spa"}, 2067, "dut"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(SetHelpLng(r.stored));
        HelpPages pages(r.pages);
        SelectHelpLanguage();
        EXPECT_EQ(HelpLcid, r.lcid) << r.stored;
        EXPECT_EQ(GetHelpLng(), r.storedAfter) << r.stored;
    }
}
