/*
 * Fills the send queue with what waits for the remote's addresses. BuildOutgoingSet works out the
 * restrictions and the address order, then calls CollectFor for each address and each flavour
 * code. CollectFor appends the files found and checks the new ones: those that may not or cannot
 * go move to the done list, and the sizes of the rest are added to the mail and file totals. The
 * done list outlives a build, so building again within the session does not queue its files a
 * second time.
 */
#include "config/inbound/DirMacros.h"
#include "core/text/Format.h"
#include "core/text/Masks.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "core/threads/Thread.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/SessionTraffic.h"
#include "engine/traffic/TrafficText.h"
#include "platform/Errors.h"

namespace {

// These codes bypass the required and forbidden masks only; the remote's own flags are tested
// earlier and still apply.
bool SkipsRestrictions(int32_t code) {
    return code == OutCrashPkt || code == OutCrashFlo || code == OutRequest;
}

bool HoldCode(int32_t code) {
    return code == OutHoldPkt || code == OutHoldFlo || code == OutRequestFlo;
}

// The loop takes each value from OutCrashPkt to OutRequestFlo, so the numbering of the codes sets
// the order; OutRequest is added separately at the front or the back.
std::vector<int32_t> CodeOrder(bool requestsFirst) {
    std::vector<int32_t> codes;
    if (requestsFirst) codes.push_back(OutRequest);
    for (int32_t code = OutCrashPkt; code <= OutRequestFlo; ++code) codes.push_back(code);
    if (!requestsFirst) codes.push_back(OutRequest);
    return codes;
}

} // namespace

std::vector<std::string> FileMaskList(const std::string& text) {
    std::string masks;
    // Macros are expanded before the split, so one macro may supply several masks.
    ExpandFileMaskMacros(text, masks);
    std::vector<std::string> list;
    std::string_view rest = masks;
    while (!rest.empty()) {
        std::string token = TrimBlanks(CutToken(rest, ' '));
        // Skipping empty tokens also keeps an empty mask out of the list, which lets MatchingMask
        // use an empty string for "no match".
        if (!token.empty()) list.push_back(std::move(token));
    }
    return list;
}

// The first match in list order wins, and its text goes into the log.
std::string MatchingMask(const std::string& name, const std::vector<std::string>& masks) {
    for (const std::string& mask : masks)
        if (MatchWildcard(name, mask)) return mask;
    return {};
}

// Hands the item from one list to the other without freeing it. Later items move down by one
// index, so a caller in a loop has to walk backwards.
void TSessionTraffic::MoveToDone(int64_t index, bool filesLeft) {
    DoneList.Add(SendQueue.DeleteAt(index));
    if (filesLeft) FilesLeft = true;
}

// False when the item went to the done list unsent.
bool TSessionTraffic::CheckItem(TOutFile& item, bool primary, const TTransmitRestrictions& restrictions) {
    // The first flag that applies supplies the logged reason, so the order of the tests matters
    // only when several are set.
    const uint16_t flags = Remote.Flags;
    const int32_t code = item.Code;
    const char* reason = nullptr;
    if (flags & RemoteNoPickup)
        reason = "no mail pickup desired by caller";
    else if (flags & RemoteHoldAll)
        reason = "answering system set to hold all traffic";
    else if ((flags & RemotePickupPrimary) && !primary)
        reason = "caller set to pickup mail for primary address only";
    else if ((flags & RemoteHoldExceptMail) && !IsPacketCode(code))
        reason = "answering system set to hold all traffic except uncompressed mail";
    if (reason) {
        host_.Log(4, Format("\"%s\" not sent - reason is %s", item.Name, reason));
        return false;
    }
    if (!restrictions.Active) return true;
    // A null pointer means the atom is not set. Set but without masks, the required list matches
    // nothing and holds every file back, while the forbidden list stops none.
    const std::vector<std::string>* required = restrictions.RequiredText ? &restrictions.Required : nullptr;
    const std::vector<std::string>* forbidden =
        restrictions.ForbiddenText ? &restrictions.Forbidden : nullptr;
    const std::string requiredText = restrictions.RequiredText.value_or("");
    const std::string forbiddenText = restrictions.ForbiddenText.value_or("");
    if (SkipsRestrictions(code)) {
        host_.Log(4, Format("Transmit files restrictions are ignored for Crash attachments "
                            "(Required=\"%s\"; Forbidden=\"%s\")",
                            requiredText, forbiddenText));
        return true;
    }
    // Masks see the bare file name, not its directory.
    const std::string name = FileNameOf(item.Name);
    if (required) {
        std::string mask = MatchingMask(name, *required);
        if (mask.empty()) {
            host_.Log(4, Format("\"%s\" not sent, reason is \"%s\" required", item.Name, requiredText));
            return false;
        }
        host_.Log(4, Format("\"%s\" matches \"%s\"", item.Name, mask));
    }
    // Both tests must pass: with "*.zip" required and "a*" forbidden, "a1.zip" matches the first
    // and is still held back.
    if (forbidden) {
        std::string mask = MatchingMask(name, *forbidden);
        if (!mask.empty()) {
            host_.Log(4, Format("\"%s\" not sent, reason is \"%s\" forbidden, matched \"%s\"", item.Name,
                                forbiddenText, mask));
            return false;
        }
    }
    return true;
}

// Looks for one flavour of one address. The code becomes a single bit for the outbound, so code 3
// would ask for 1 << 3 = 8.
void TSessionTraffic::CollectFor(const TFidoAddress& addr, bool primary, int32_t code, bool holdAllowed,
                                 const TTransmitRestrictions& restrictions, const TOutFileInfoCache& pass) {
    if (HoldCode(code) && !holdAllowed) return;
    TOutbound* outbound = host_.Outbound();
    if (!outbound) return;
    // Items from this index on are the ones added by this call; earlier ones were checked and
    // counted already and must not be counted twice.
    const int64_t before = SendQueue.Count();
    // Clears any older error, so that LogThreadError below reports only what the collecting left.
    SetErrorMsg("");
    (void)outbound->CollectNodeFiles(addr, static_cast<uint16_t>(1u << code), false, &pass, &SendQueue);
    host_.LogThreadError();
    // Backwards, because FreeAt and MoveToDone take items out of the queue while it is being
    // walked.
    for (int64_t i = SendQueue.Count() - 1; i >= before; --i) {
        TOutFile& item = *SendQueue.File(i);
        bool seen = false;
        for (int64_t d = 0; d < DoneList.Count() && !seen; ++d) seen = DoneList.File(d)->Name == item.Name;
        if (seen) {
            // The name is on the done list already, so this duplicate is freed instead of being
            // added there again.
            SendQueue.FreeAt(i);
            continue;
        }
        if (!CheckItem(item, primary, restrictions)) {
            // Held back but still waiting here, hence FilesLeft; the error cases below pass false.
            MoveToDone(i, true);
            continue;
        }
        // Comes after CheckItem, so a missing file that is held back anyway is not unlinked.
        if (item.ErrorCode == plat::ErrorFileNotFound) {
            if (outbound->UnlinkFromFlowList(item.Address, item.Name, item.Code))
                host_.Log(0, Format("Outbound %s - unlinked", FormatSysError(item.Name, item.ErrorCode)));
            MoveToDone(i, false);
            continue;
        }
        if (item.ErrorCode != 0) {
            if ((item.Code == OutCrashPkt || item.Code == OutDirectPkt || item.Code == OutCrashFlo ||
                 item.Code == OutDirectFlo) &&
                outbound->ChangeFileFlavour(item.Address, item.Name, item.Code, OutNormalFlo))
                host_.Log(0, Format("Outbound %s - changed attach status to Normal", item.Name));
            MoveToDone(i, false);
            continue;
        }
        // Only items that stay queued are counted; requests go into neither total.
        if (IsPacketCode(item.Code))
            MailBytes += item.Size;
        else if (item.Code != OutRequest)
            FileBytes += item.Size;
    }
}

// May run more than once in a session, as after a file request on BinkP. The queue and the totals
// are added to, not reset, and protocol may be null.
void TSessionTraffic::BuildOutgoingSet(TBaseProtocol* protocol) {
    const bool outgoing = host_.Outgoing();
    // A remote that called us always gets its held files; when we made the call, they go only if
    // TransmitHold is set.
    const bool holdAllowed = !outgoing || host_.TransmitHold();
    TTransmitRestrictions restrictions;
    restrictions.RequiredText = host_.AtomText(AtomTransmitFilesRequired);
    restrictions.ForbiddenText = host_.AtomText(AtomTransmitFilesForbidden);
    if (restrictions.RequiredText || restrictions.ForbiddenText) {
        if (outgoing) {
            host_.Log(4, Format("Transmit files restrictions are ignored on outgoing sessions "
                                "(Required=\"%s\"; Forbidden=\"%s\")",
                                restrictions.RequiredText.value_or(""),
                                restrictions.ForbiddenText.value_or("")));
        } else {
            // Stays false on outgoing sessions, which makes CheckItem pass over the masks.
            restrictions.Active = true;
            if (restrictions.RequiredText) restrictions.Required = FileMaskList(*restrictions.RequiredText);
            if (restrictions.ForbiddenText)
                restrictions.Forbidden = FileMaskList(*restrictions.ForbiddenText);
        }
    }
    const TFidoAddrColl* addrs = host_.RemoteAddrs();
    std::vector<TFidoAddress> order;
    if (addrs)
        for (int64_t i = 0; i < addrs->Count(); ++i) order.push_back(addrs->Addr(i));
    // Without a list of addresses the main address alone is searched, and it counts as primary.
    if (order.empty()) order.push_back(host_.RemoteMain());
    // Most of the flavours looked for are absent, and an absent name costs a listing of its
    // directory, the outbound root that holds every node's files: one listing serves them all.
    const TOutFileInfoCache pass;
    // All flavours of one address are collected before the next address; only the first address is
    // primary. Requests come first when the remote has set RemoteHoldFreqs.
    for (size_t a = 0; a < order.size(); ++a)
        for (int32_t code : CodeOrder((Remote.Flags & RemoteHoldFreqs) != 0))
            CollectFor(order[a], a == 0, code, holdAllowed, restrictions, pass);
    // The totals are logged and reported after the first build only; later builds add to the queue
    // silently.
    if (summaryLogged_) return;
    summaryLogged_ = true;
    if (MailBytes == 0 && FileBytes == 0) {
        host_.Log(4, "Nothing for them");
        return;
    }
    host_.Log(4, Format("We have %sb of mail and %sb of files for them", IntToStrSep(MailBytes),
                        IntToStrSep(FileBytes)));
    // Reached only when there is something to send, so a BinkP remote gets no report of two zeros.
    if (protocol && host_.SessionType() == SessionTypeBinkP) protocol->ReportTraf(MailBytes, FileBytes);
}
