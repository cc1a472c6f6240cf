/*
 * Turns override text into a collection of TOvrData and back. ParseOverride cuts the text at
 * blanks into ways and each way at commas into items. AddItem judges every item by its kind, by
 * the setup and by what the way already holds in its TWayInProgress. A way that passes becomes one
 * TOvrData, and a second pass then compares the direct items with their flags. The first fault
 * ends the parse through Fail, so a caller gets either the whole collection or nothing.
 */
#include "core/ftn/Overrides.h"

#include <optional>

#include "core/base/LngTools.h"
#include "core/ftn/IpFlags.h"
#include "core/ftn/NodeItems.h"
#include "core/ftn/OnlineTimes.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

namespace {

// One way while its items are read.
struct TWayInProgress {
    std::string Direct;
    TNodeItemKind DirectKind = TNodeItemKind::Invalid;
    // The address as typed, kept beside the parsed form so that messages can quote it.
    std::string AddrText;
    std::optional<TFidoAddress> Addr;
    std::string Flags;

    // True until the way has its direct item or its address. AddItem lets just one of the two in,
    // and flags only after it, so each finished way holds exactly one.
    bool Empty() const { return Direct.empty() && !Addr; }
};

// Picks the message for a second direct item in a way that already has one, by the kind of the
// newcomer.
int32_t DirectAfterDirectMsg(TNodeItemKind kind) {
    switch (kind) {
    case TNodeItemKind::Phone:
        return LngPhoneAfterPhone;
    case TNodeItemKind::IpAddress:
        return LngIpAfterDirect;
    default:
        return LngHostAfterDirect;
    }
}

int32_t DirectAfterAddrMsg(TNodeItemKind kind) {
    switch (kind) {
    case TNodeItemKind::Phone:
        return LngPhoneAfterAddr;
    case TNodeItemKind::IpAddress:
        return LngIpAfterAddr;
    default:
        return LngHostAfterAddr;
    }
}

// The message for an item that does not fit the way; empty when it was taken.
std::string AddItem(TWayInProgress& way, const std::string& item, bool dialup) {
    // The setup is tested before the way's state, so a phone number in an IP override is reported
    // as such even when it also comes second.
    const TNodeItemKind kind = ClassifyNodeItem(item, false, true);
    if (kind == TNodeItemKind::Phone && !dialup) return FormatLng(LngPhoneInIpSetup, item);
    if (kind == TNodeItemKind::IpAddress && dialup) {
        // Digits alone are classed as an IP address. In a dial-up override they are more likely a
        // phone number lacking its dash, so the message offers the item with one inserted.
        if (IsAllDigits(item)) return FormatLng(LngPhoneWithoutDash, item, InsertMiddleDash(item));
        return FormatLng(LngIpInDialupSetup, item);
    }
    if (kind == TNodeItemKind::HostName && dialup) return FormatLng(LngHostInDialupSetup, item);
    switch (kind) {
    case TNodeItemKind::Flag:
    case TNodeItemKind::NegatedFlag:
        // Flags belong to the item before them, so a way cannot start with one.
        if (way.Empty()) return FormatLng(dialup ? LngFlagBeforePhone : LngFlagBeforeIp, item);
        // The comma goes in only between flags: X and then Y give "X,Y", with none in front.
        if (!way.Flags.empty()) way.Flags += ',';
        way.Flags += item;
        return {};
    case TNodeItemKind::Phone:
    case TNodeItemKind::IpAddress:
    case TNodeItemKind::HostName:
        if (!way.Direct.empty()) return FormatLng(DirectAfterDirectMsg(kind), item, way.Direct);
        if (way.Addr) return FormatLng(DirectAfterAddrMsg(kind), item, way.AddrText);
        way.Direct = item;
        way.DirectKind = kind;
        return {};
    case TNodeItemKind::Address: {
        if (!way.Direct.empty())
            return FormatLng(dialup ? LngAddrAfterPhone : LngAddrAfterIp, item, way.Direct);
        if (way.Addr)
            return FormatLng(dialup ? LngAddrAfterPhoneAddr : LngAddrAfterIpAddr, item, way.AddrText);
        std::string err;
        // The parser's own message is handed on, and AddrText is set only once the address is
        // good.
        way.Addr = ParseFidoAddrMsg(item, &err);
        if (!way.Addr) return err;
        way.AddrText = item;
        return {};
    }
    default:
        return FormatLng(LngUnrecognizedItem, item);
    }
}

// Either pointer may be null. Both texts are written only here, so a successful parse leaves the
// caller's strings as they were.
std::unique_ptr<TColl> Fail(std::string* errText, std::string* badWay, std::string err, std::string way) {
    if (errText) *errText = std::move(err);
    if (badWay) *badWay = std::move(way);
    return nullptr;
}

} // namespace

std::unique_ptr<TColl> ParseOverride(std::string_view text, std::string* errText, std::string* badWay,
                                     bool dialup) {
    auto coll = std::make_unique<TColl>();
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view wayText = CutToken(rest, ' ');
        // Leading or doubled blanks give empty tokens, which are not ways. A text of blanks alone
        // therefore yields an empty collection.
        if (wayText.empty()) continue;
        TWayInProgress way;
        std::string_view items = wayText;
        while (!items.empty()) {
            std::string err = AddItem(way, std::string(CutToken(items, ',')), dialup);
            if (!err.empty()) return Fail(errText, badWay, std::move(err), std::string(wayText));
        }
        // Checked when the way is complete, because the function takes all its flags joined.
        std::string err = CheckWorktimeFlags(way.Flags);
        if (!err.empty()) return Fail(errText, badWay, std::move(err), std::string(wayText));
        auto data = std::make_unique<TOvrData>();
        data->Direct = way.Direct;
        data->Flags = way.Flags;
        if (way.Addr) data->Addr = *way.Addr;
        coll->Add(std::move(data));
    }
    // This runs after all ways are read, so a malformed item in the last way is reported before a
    // flag mismatch in the first.
    for (int64_t i = 0; i < coll->Count(); ++i) {
        const TOvrData* data = coll->At<TOvrData>(i);
        // A way given by address is skipped: its phone or IP field comes from the nodelist, so
        // there is no direct item here to compare.
        if (data->Direct.empty() || IsItemConsistentWithFlags(data->Direct, data->Flags, dialup)) continue;
        // The way's source text is gone by now, so it is put together again from the stored parts.
        std::string way = data->Direct;
        if (!data->Flags.empty()) way += "," + data->Flags;
        return Fail(errText, badWay,
                    FormatLng(dialup ? LngDialupNodeWithIpFlag : LngIpNodeWithoutIpFlag, IpFlagNamesText),
                    std::move(way));
    }
    return coll;
}

bool CheckOverride(std::string_view text, bool dialup, std::string* badWay, std::string* errText) {
    // The parsed collection is dropped at once. Note that the two text pointers come in the
    // opposite order here.
    return ParseOverride(text, errText, badWay, dialup) != nullptr;
}

// Writes the form that ParseOverride reads. An address is formatted anew from its parsed value, so
// its spelling may differ from what was typed.
std::string OvrCollToText(const TColl& coll) {
    std::string text;
    coll.ForEach([&](const TObject* item) {
        // The cast is unchecked, so the collection must hold nothing but TOvrData.
        const auto* data = static_cast<const TOvrData*>(item);
        if (!text.empty()) text += ' ';
        text += data->Direct.empty() ? FidoAddrStr(data->Addr) : data->Direct;
        if (!data->Flags.empty()) text += "," + data->Flags;
    });
    return text;
}
