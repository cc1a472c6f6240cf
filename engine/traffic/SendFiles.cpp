// What a session sends next and what becomes of a file once it went.

#include <cstdio>

#include "config/inbound/DirMacros.h"
#include "config/inbound/MoveSafe.h"
#include "config/ini/MemVorIni.h"
#include "core/base/Lcg.h"
#include "core/ftn/PktHeader.h"
#include "core/io/Dirs.h"
#include "core/io/FileStreams.h"
#include "core/io/Files.h"
#include "core/io/MemStreams.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "core/threads/Ticks.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/CommonLog.h"
#include "engine/traffic/SessionTraffic.h"
#include "engine/traffic/TrafficText.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"

namespace {

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The mask keeps the result at four digits, so it fits the buffer even for a negative number cast
// to unsigned: -1 gives FFFF.
std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

uint32_t RandomStamp() {
    return TickCounter.load() ^ LcgNext();
}

// A packet gets a fresh random name on each offer, so its local name does not reach the remote. A
// request to a point is named after the net and node in hex: net 5020, node 1042 gives
// 139C0412.REQ. Other files keep their own name without the directory.
std::string WireName(const TOutFile& item, const TFidoAddress& remote) {
    if (IsPacketCode(item.Code))
        return Hex8(RandomStamp()) + (PktHeaderKind(item.Name) == TPktHeaderKind::Type2000 ? ".P2K" : ".PKT");
    if (item.Code == OutRequest && remote.Point != 0)
        return Hex4(static_cast<uint32_t>(remote.Net)) + Hex4(static_cast<uint32_t>(remote.Node)) + ".REQ";
    return FileNameOf(item.Name);
}

// Both tables are indexed by the item's action in FinishSend, so their order must follow the
// values of the OutAct constants.
const char* const SentSuffix[] = {"", " deleted", " truncated", "/delete", "/move"};
const char* const RefusedSuffix[] = {"", " - deleted", " - truncated", " - delete", " - move"};

// Low byte first, whatever the byte order of the machine: 124 for the year 2024 is stored as 7C
// 00.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

// Builds an empty packet in memory, with room for the 58-byte header and the two-byte end mark.
// The stream being a TxMemoryStream matters later: FinishSend tells a dummy from a queued file by
// that type.
void TSessionTraffic::SendDummyPacket(TBatch& tx) {
    TFidoAddress ours = host_.RemoteMain();
    std::string first = TrimBlanks(Remote.OurAddrText);
    std::string_view rest = first;
    if (std::optional<TFidoAddress> parsed = ParseFidoAddr(CutToken(rest, ' '))) ours = *parsed;
    const TFidoAddress them = host_.RemoteMain();
    const uint32_t now = host_.Now();
    const TSystemTime t = UnixToSysTime(now);
    auto stream = std::make_unique<TxMemoryStream>();
    stream->Alloc(60);
    uint8_t* h = stream->Data();
    Put16(h + 0, static_cast<uint32_t>(ours.Node));
    Put16(h + 2, static_cast<uint32_t>(them.Node));
    Put16(h + 4, static_cast<uint32_t>(t.Year - 1900));
    // The packet header counts months from 0, so December is stored as 11.
    Put16(h + 6, static_cast<uint32_t>(t.Month - 1));
    Put16(h + 8, t.Day);
    Put16(h + 10, t.Hour);
    Put16(h + 12, t.Minute);
    Put16(h + 14, t.Second);
    Put16(h + 16, host_.ConnectSpeed());
    Put16(h + 18, 2);
    Put16(h + 20, static_cast<uint32_t>(ours.Net));
    Put16(h + 22, static_cast<uint32_t>(them.Net));
    h[24] = 255;
    // The password field is the eight bytes 26 to 33, just before the zone at 34. A longer
    // password is left out altogether instead of being cut or running into the zone.
    if (Remote.Password.size() <= 8)
        for (size_t i = 0; i < Remote.Password.size(); ++i)
            h[26 + i] = static_cast<uint8_t>(Remote.Password[i]);
    Put16(h + 34, static_cast<uint32_t>(ours.Zone));
    Put16(h + 36, static_cast<uint32_t>(them.Zone));
    // This is the value at offset 44 with its two bytes exchanged, so the two must be changed
    // together.
    Put16(h + 40, 0x0100);
    Put16(h + 44, 1);
    Put16(h + 46, static_cast<uint32_t>(ours.Zone));
    Put16(h + 48, static_cast<uint32_t>(them.Zone));
    Put16(h + 50, static_cast<uint32_t>(ours.Point));
    Put16(h + 52, static_cast<uint32_t>(them.Point));
    (void)stream->Seek(0, TSeekOrigin::Begin);
    (void)tx.SetFileName(Hex8(RandomStamp()) + ".PKT");
    // Must agree with the length given to Alloc above.
    tx.Size = 60;
    tx.FileTime = now;
    tx.StartTime = now;
    tx.Status = TBatchStatus::Running;
    tx.Stream = std::move(stream);
    host_.Log(4, Format("Sending dummy '%s' (%sb)", tx.FileName, IntToStrSep(tx.Size)));
}

// Loops until a file is open in the batch or nothing is left to offer. The item being sent stays
// at the head of SendQueue, and FinishSend relies on finding it there.
void TSessionTraffic::GetNextFile(TBaseProtocol& protocol) {
    TBatch& tx = *protocol.TxBatch;
    tx.FileName.clear();
    tx.Position = tx.RestartOffset = 0;
    for (;;) {
        // The set is rebuilt when the queue has run dry, which may bring back files that failed
        // earlier. They are filtered out right after; without that an unreadable file could keep
        // this loop going forever.
        if (SendQueue.Count() == 0) BuildOutgoingSet(&protocol);
        // Walks backwards so that removing an item does not shift those still to be checked.
        for (int64_t i = SendQueue.Count() - 1; i >= 0; --i)
            if (FailedNames.ContainsText(UpperCase(SendQueue.File(i)->Name))) SendQueue.FreeAt(i);
        if (SendQueue.Count() == 0) {
            if (Remote.DummyWanted) {
                // The wish is spent here even when a non-empty DoneList means that no dummy is
                // sent.
                Remote.DummyWanted = false;
                if (DoneList.Count() == 0) SendDummyPacket(tx);
            }
            return;
        }
        TOutFile& item = *SendQueue.File(0);
        // A request the remote does not want goes to DoneList unopened, and the loop goes on with
        // the new head of the queue.
        if (item.Code == OutRequest && (Remote.Flags & (RemoteNoFreqs | RemoteHoldRequests))) {
            host_.Log(3, Format("Remote refuses file requests - %s not sent", item.Name));
            MoveToDone(0, false);
            continue;
        }
        const std::string wire = WireName(item, host_.RemoteMain());
        uint16_t mode = FmRead | FmExisting;
        // Truncating later works through this same stream and needs write access. For the two box
        // actions, asking for it now makes a file that cannot be opened for writing fail before it
        // is sent instead of after.
        if (item.Action == OutActTrunc || item.Action == OutActBoxKill || item.Action == OutActBoxMove)
            mode |= FmWrite;
        std::unique_ptr<TDosStream> stream = OpenFileStream(item.Name, mode);
        TFileInfo info;
        // The size comes from the open file, not from the queue item, and must fit the 32-bit Size
        // of the batch: a file of exactly 4294967296 bytes is not sent. The batch is filled in
        // only once all four conditions hold.
        if (stream && GetFileInfoByHandle(stream->Handle(), info) && info.Size <= UINT32_MAX &&
            tx.SetFileName(wire)) {
            tx.Size = static_cast<uint32_t>(info.Size);
            tx.FileTime = info.Time;
            tx.StartTime = host_.Now();
            tx.Status = TBatchStatus::Running;
            tx.Stream = std::move(stream);
            const std::string shown = FileNameOf(item.Name) == wire ? "" : Format(" -> '%s'", wire);
            host_.Log(4, Format("Sending '%s'%s (%sb)", item.Name, shown, IntToStrSep(tx.Size)));
            return;
        }
        SetSysErrorMsg(item.Name);
        host_.LogThreadError();
        BytesSent += item.Size;
        // Stored in upper case because the look-up above compares upper-cased names.
        FailedNames.Add(UpperCase(item.Name));
        SendQueue.FreeAt(0);
    }
}

std::string TSessionTraffic::CpsText(const TBatch& batch, uint32_t bytes) const {
    const std::shared_ptr<const TMemVorIni> ini = MemVorIni();
    const uint32_t now = host_.Now();
    // A clock that was set back gives 0 seconds instead of a huge wrapped difference.
    const uint32_t seconds = now > batch.StartTime ? now - batch.StartTime : 0;
    return ::CpsText(bytes, seconds, ini->CPS_MinSecs, ini->CPS_MinBytes);
}

// Closes the books on the file in the batch. The item's action is carried out for Sent and Refused
// alike; after the other results the file on disk is left alone, but the item still leaves the
// queue.
void TSessionTraffic::FinishSend(TBaseProtocol& protocol, TSendDisposition result) {
    TBatch& tx = *protocol.TxBatch;
    // The stream is taken out of the batch below, so a second call for the same file does nothing.
    if (!tx.Stream) return;
    if (result == TSendDisposition::ReadError) {
        SetSysErrorMsg(tx.FileName);
        host_.LogThreadError();
    }
    // Counts what went in this session only: resumed at 40000 and stopped at 100000 gives 60000.
    const uint32_t moved = tx.Position > tx.RestartOffset ? tx.Position - tx.RestartOffset : 0;
    const std::string cps = CpsText(tx, moved);
    // A dummy has no queue item. Without this test, an item queued in the meantime would be taken
    // for the one just sent.
    const bool dummy = dynamic_cast<TxMemoryStream*>(tx.Stream.get()) != nullptr;
    TOutFile* item = !dummy && SendQueue.Count() > 0 ? SendQueue.File(0) : nullptr;
    if (item && item->Code == OutRequest) {
        // With RemoteHoldFreqs the queued action is overridden, and the switch below deletes the
        // request once it is sent or refused. Otherwise its removal is left to the end of the
        // session.
        if (Remote.Flags & RemoteHoldFreqs)
            item->Action = OutActKill;
        else
            DeleteRequestAtEnd = true;
    }
    if (result == TSendDisposition::Later) {
        host_.Log(3, Format("Remote will accept '%s' later", tx.FileName));
        FilesLeft = true;
    } else if (result == TSendDisposition::Aborted) {
        host_.Log(3, Format("Protocol aborted while sending '%s'", tx.FileName));
    }
    std::unique_ptr<TxStream> stream = std::move(tx.Stream);
    if (result == TSendDisposition::Sent || result == TSendDisposition::Refused) {
        // A refused file counts as sent too, and an item marked for deletion is deleted although
        // the remote did not take it.
        ++FilesSent;
        const uint8_t action = item ? item->Action : OutActNone;
        if (item) {
            switch (action) {
            case OutActNone:
                stream.reset();
                break;
            case OutActKill:
                // Closed first, here and in the box cases, because an open handle can keep Windows
                // from deleting or moving the file.
                stream.reset();
                host_.DropTemporaryFile(item->Name);
                if (TOutbound* outbound = host_.Outbound(); outbound && !outbound->DeleteSentFile(item->Name))
                    host_.LogThreadError();
                break;
            case OutActTrunc:
                // Here the stream must still be open, so it is closed after the cut and not
                // before. GetNextFile opened it with write access for this action.
                if (auto* file = dynamic_cast<TDosStream*>(stream.get())) {
                    (void)file->Seek(0, TSeekOrigin::Begin);
                    if (!file->Truncate()) {
                        SetSysErrorMsg(item->Name);
                        host_.LogThreadError();
                    }
                }
                stream.reset();
                break;
            case OutActBoxKill:
                stream.reset();
                if (!plat::RemoveFile(item->Name))
                    host_.Log(3, Format("Cannot delete %s (%s)", item->Name,
                                        plat::SystemErrorText(plat::LastError())));
                break;
            case OutActBoxMove: {
                stream.reset();
                std::string dir = ReplaceDirMacro(item->Dir2, &item->Address, item->Code, nullptr,
                                                  DirMacroDate | DirMacroAddress | DirMacroStatus);
                std::string target = MakeFullPath(dir, FileNameOf(item->Name));
                bool replaced = false;
                if (CreateDirPath(dir) && MoveFileSafe(item->Name, target, true, replaced))
                    host_.Log(3, replaced ? Format("'%s' is overwritten", target)
                                          : Format("Moved to '%s'", target));
                else
                    host_.LogThreadError();
                break;
            }
            default:
                GlobalFail("FinishSend - Unhandled aAction");
            }
            // Reached even when the deletion, truncation or move above failed.
            if (TOutbound* outbound = host_.Outbound())
                (void)outbound->UnlinkFromFlowList(item->Address, item->Name, item->Code);
        }
        stream.reset();
        // The suffix tables have five entries; an action beyond them gets the empty suffix instead
        // of reading past the end.
        const size_t suffix = action < 5 ? action : 0;
        if (result == TSendDisposition::Sent) {
            // This log shows the name the remote saw, while the common log gets the local path
            // when there is an item.
            host_.Log(4, Format("%sSent%s '%s'", cps, SentSuffix[suffix], tx.FileName));
            CommonLog().Log(host_.RemoteMain(), item ? item->Name : tx.FileName, RemoteMailer,
                            item ? item->Size : tx.Size, CommonLogSent);
        } else {
            host_.Log(4, Format("Remote refused '%s'%s", tx.FileName, RefusedSuffix[suffix]));
        }
    }
    stream.reset();
    // The head leaves the queue after each result, so GetNextFile goes on to the next file. For
    // Later, FilesLeft was already set above.
    if (item) MoveToDone(0, false);
    BytesSent += moved;
    host_.MarkDisplayChanged();
    // Comes last because the lines above still need the batch's name, size and times.
    tx.Clear();
}
