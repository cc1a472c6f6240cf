/*
 * Checks that TranslatePhone rewrites the start of a phone by the first matching row of a prefix
 * table and removes the signs. Its second argument chooses between the form for dialing and the
 * form for display. SetRows has to run first, as it creates the configuration that holds the rows.
 */
#include "config/nodelist/PhoneTranslate.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class PhoneTranslateTest : public CfgTest {
protected:
    void SetRows(std::initializer_list<std::string_view> from, std::initializer_list<std::string_view> to) {
        Init();
        auto data = std::make_unique<TNodelistData>();
        data->PhonePrefixes->SetFromArray(from);
        data->PhoneReplacements->SetFromArray(to);
        Cfg().NodelistData = std::move(data);
    }
};

TEST_F(PhoneTranslateTest, FirstMatchingRowReplacesThePrefix) {
    // Prefixes and replacements pair up by position, and their spaces and signs do not count.
    // 7-095-123-4567 loses 7095 and gains 8, which gives 81234567. The narrower 7-095 and 7-812
    // must stand before 7, which would otherwise take their phones.
    SetRows({" +7-095 ", "7-812", "7", ""}, {"8-", "", " 8-10-7 ", "00"});
    struct Case {
        const char* phone;
        std::string dialing;
        std::string display;
    };
    const Case cases[] = {
        {"7-095-123-4567", "81234567", "...-1234567"},
        {"+7-812-765-4321", "7654321", "7654321"},
        {"7-383-111-2222", "81073831112222", "...-3831112222"},
        {"1-212-555-0100", "0012125550100", "...-12125550100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslatePhone(c.phone, true), c.dialing) << c.phone;
        EXPECT_EQ(TranslatePhone(c.phone, false), c.display) << c.phone;
    }
}

TEST_F(PhoneTranslateTest, WithoutAMatchingRowOnlyTheSignsGo) {
    SetRows({"7-095"}, {"8-"});
    EXPECT_EQ(TranslatePhone("+1-212-555-0100", true), "12125550100");
    EXPECT_EQ(TranslatePhone("+1-212-555-0100", false), "12125550100");
}

} // namespace
