/*
 * Checks how element collections handle ids, with ports as the sample: look-up, repair of ids,
 * models for combo and list boxes, and splitting by a list of links. Elements are referred to by
 * id and not by position, so a collection also keeps a CurrentId, which stands in when a reference
 * no longer resolves.
 */
#include <set>

#include <gtest/gtest.h>

#include "config/records/DialupRecs.h"
#include "core/text/GlobalFail.h"

namespace {

std::unique_ptr<TPortColl> Ports(std::initializer_list<int32_t> ids) {
    auto coll = std::make_unique<TPortColl>();
    for (int32_t id : ids) {
        auto port = std::make_unique<TPortRec>();
        port->Id = id;
        // The index counts from zero, so the port with id 20 is shown as COM21.
        port->PortIndex = id;
        coll->Add(std::move(port));
    }
    return coll;
}

TEST(ElementsTest, ReferencesResolveByIdWithTheCurrentElementAsFallback) {
    auto ports = Ports({10, 20, 30});
    ports->CurrentId = 20;
    EXPECT_EQ(ports->GetById(30)->Id, 30);
    EXPECT_EQ(ports->GetById(CurrentElementId)->Id, 20);
    EXPECT_EQ(ports->GetById(99)->Id, 20) << "a deleted element's id gives the current one";
    // With the current element missing as well there is no fallback left, so the result is null.
    ports->CurrentId = 99;
    EXPECT_EQ(ports->GetById(99), nullptr);
    EXPECT_EQ(FindElementId(30, *ports), 2);
    EXPECT_EQ(FindElementId(99, *ports), -1);
}

TEST(ElementsTest, FixIdsGivesUniqueIdsAndAValidCurrentElement) {
    auto ports = Ports({NoElementId, NoElementId, 5});
    // The two elements without an id get different new ones, and the first element becomes the
    // current one. An empty collection has no element to make current, so it raises.
    ports->FixIds();
    std::set<int32_t> ids;
    for (int64_t i = 0; i < ports->Count(); ++i) ids.insert(ports->Element(i)->Id);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.contains(0));
    EXPECT_FALSE(ids.contains(NoElementId));
    EXPECT_EQ(ports->CurrentId, ports->Element(0)->Id);
    TPortColl empty;
    EXPECT_THROW(empty.FixIds(), TCollError);
}

TEST(ElementsTest, ComboAndListModels) {
    auto ports = Ports({10, 20});
    ports->CurrentId = 20;
    TChoiceList combo;
    // Item 0 stands for the current port, which shifts the elements by one: id 10 is at index 1.
    // The unknown id 77 selects item 0, which reads back as CurrentElementId.
    ports->FillCombo(combo, 270, 10);
    ASSERT_EQ(combo.Items.size(), 3u);
    EXPECT_EQ(combo.Items[0], "Default port (COM21, 115200, CTS/RTS, 8N1)");
    EXPECT_EQ(combo.ItemIndex, 1);
    EXPECT_EQ(ports->ComboSelectedId(combo), 10);
    ports->FillCombo(combo, 270, 77);
    EXPECT_EQ(combo.ItemIndex, 0);
    EXPECT_EQ(ports->ComboSelectedId(combo), CurrentElementId);

    TChoiceList list;
    // Index 5 is out of range on purpose and must be replaced. This list has no default item, so
    // id 20 is at index 1.
    list.ItemIndex = 5;
    ElementsToListBox(list, *ports);
    EXPECT_EQ(list.ItemIndex, 1);
}

TEST(ElementsTest, SplitLinkedElementsDropsStaleIds) {
    auto events = Ports({1, 2, 3});
    std::vector<int32_t> linkedIds = {3, 9, 1};
    TPortColl linked, available;
    // Id 9 matches no element and is dropped, while 3 and 1 keep their order in linkedIds. The
    // linked collection follows the order of the source instead, so it starts with 1. Element 2 is
    // the one left available.
    SplitLinkedElements(std::move(events), linked, available, linkedIds);
    EXPECT_EQ(linkedIds, (std::vector<int32_t>{3, 1}));
    ASSERT_EQ(linked.Count(), 2);
    EXPECT_EQ(linked.Element(0)->Id, 1);
    EXPECT_EQ(available.Count(), 1);
}

TEST(ElementsTest, PortNames) {
    TPortRec port;
    port.SetDefault();
    EXPECT_EQ(port.Name(), "COM1, 115200, CTS/RTS, 8N1");
    // Parity and StopBits are codes and not counts: 2 prints as E, and 1 as 1.5.
    port.Parity = 2;
    port.StopBits = 1;
    port.XonXoff = true;
    EXPECT_EQ(port.CharFormatStr(), "8E1.5");
    EXPECT_EQ(port.FlowControlStr(), "CTS/RTS, xOn/xOff");
    port.CtsRts = false;
    EXPECT_EQ(port.FlowControlStr(), "xOn/xOff");
}

TEST(ElementsTest, MemoryOnlyElementsRefuseEverything) {
    // The class overrides nothing, so the calls reach the base methods, which raise.
    class TLive : public TElementOnly {};
    TLive live;
    EXPECT_THROW(live.Name(), EGlobalFailure);
    EXPECT_THROW(live.Copy(), EGlobalFailure);
    EXPECT_THROW(live.SetDefault(), EGlobalFailure);
}

} // namespace
