/*
 * Keeps heap copies of addresses in a collection and turns blank-separated text into such
 * collections. The other parse functions are thin variants of ParseAddrList, which splits the
 * text, has ParseFidoAddrMsg check each token and appends the results. Appending keeps input
 * order, so a parsed list need not be sorted, and lookups that rely on the order do not suit it.
 */
#include "core/ftn/FidoAddrColl.h"

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/io/Crc.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

void TFidoAddrColl::AddAddr(const TFidoAddress& addr) {
    Add(NewFidoAddr(addr));
}

void TFidoAddrColl::InsertAddr(const TFidoAddress& addr) {
    Insert(NewFidoAddr(addr));
}

// Walks the whole list instead of searching by key, since AddAddr may have left it unsorted.
bool TFidoAddrColl::HasAddr(const TFidoAddress& addr) const {
    bool found = false;
    ForEach([&](const TObject* item) {
        if (static_cast<const TFidoAddrItem*>(item)->Addr == addr) found = true;
    });
    return found;
}

std::string TFidoAddrColl::AddrsToStr() const {
    std::string text;
    ForEach([&](const TObject* item) {
        if (!text.empty()) text += ' ';
        text += FidoAddrStr(static_cast<const TFidoAddrItem*>(item)->Addr);
    });
    return text;
}

TItemPtr TFidoAddrColl::CopyItem(const TObject* item) const {
    if (!item) return nullptr;
    return NewFidoAddr(static_cast<const TFidoAddrItem*>(item)->Addr);
}

void TFidoAddrColl::WriteItem(TxStream& stream, const TObject* item) const {
    WriteFidoAddr(stream, static_cast<const TFidoAddrItem*>(item)->Addr);
}

// Must read exactly what WriteItem wrote, or the items behind it in the stream are misread.
TItemPtr TFidoAddrColl::ReadItem(TxStream& stream) {
    return NewFidoAddr(ReadFidoAddr(stream));
}

// The running crc passes through the parts in turn, so the seed and the order zone, net, node,
// point both shape the result.
uint32_t TFidoAddrColl::ItemCrc(const TObject* item, uint32_t crc) const {
    const TFidoAddress& a = static_cast<const TFidoAddrItem*>(item)->Addr;
    for (int32_t part : {a.Zone, a.Net, a.Node, a.Point}) crc = Crc32OfInt(static_cast<uint32_t>(part), crc);
    return crc;
}

// A collection of one address lets this check share the mask rules of MatchMaskList.
bool AddrMatchesMaskList(const TFidoAddress& addr, std::string_view text) {
    TFidoAddrColl one;
    one.AddAddr(addr);
    return one.MatchMaskList(text);
}

std::unique_ptr<TFidoAddrColl> ParseAddrList(std::string_view text, std::string* errText,
                                             TStringColl* restColl, bool skipBad) {
    auto coll = std::make_unique<TFidoAddrColl>();
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view token = CutToken(rest, ' ');
        // Repeated blanks yield empty tokens, which are no errors.
        if (token.empty()) continue;
        std::string tokenErr;
        const std::optional<TFidoAddress> addr = ParseFidoAddrMsg(token, &tokenErr);
        if (addr) {
            coll->AddAddr(*addr);
        } else if (skipBad) {
            if (restColl) restColl->Add(token);
        } else {
            if (errText) *errText = tokenErr;
            return nullptr;
        }
    }
    // Also reached when skipBad dropped every token: "foo bar" then gives nil, although restColl
    // already holds both words.
    if (coll->Count() == 0) {
        if (errText) *errText = LngStr(LngAddrFieldBlank);
        return nullptr;
    }
    return coll;
}

std::unique_ptr<TFidoAddrColl> ParseAddrListMsg(std::string_view text, std::string* errText) {
    return ParseAddrList(text, errText, nullptr, false);
}

std::unique_ptr<TFidoAddrColl> AddrListFromStr(std::string_view text) {
    return ParseAddrList(text, nullptr, nullptr, false);
}

std::unique_ptr<TFidoAddrColl> AddrListFromStrSkip(std::string_view text, bool skipBad) {
    return ParseAddrList(text, nullptr, nullptr, skipBad);
}

std::unique_ptr<TFidoAddrColl> ParseAddrListRest(std::string_view text, TStringColl* restColl) {
    return ParseAddrList(text, nullptr, restColl, true);
}

bool CheckAddrList(std::string_view text, HWND owner) {
    std::string errText;
    if (ParseAddrListMsg(text, &errText)) return true;
    ShowError(errText, owner);
    return false;
}
