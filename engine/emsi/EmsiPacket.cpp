/*
 * Turns the session's data into the brace-delimited EMSI text and reads a remote's text back into
 * a struct. Building escapes each value before the delimiters go round it; parsing mirrors this,
 * splitting on delimiters first and unescaping the pieces afterwards. Nine fixed fields come
 * first, then name and value pairs for the add-ons. The remaining functions turn parsed code sets
 * into session flags or a protocol number, and make a copy of the fields for the log with the
 * password masked.
 */
#include "engine/emsi/EmsiPacket.h"

#include "core/base/Version.h"
#include "core/coll/StringColl.h"
#include "core/ftn/HandshakeScanner.h"
#include "core/io/Crc.h"
#include "core/text/Escapes.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "engine/remote/RemoteFlags.h"
#include "engine/remote/Traffic.h"

namespace {

// The gaps in these ranges are deliberate: "[", "\" and "]" lie between "Z" and "^", and "{" and
// "}" lie beside "|". Every delimiter and the escape character itself therefore gets escaped, so a
// value cannot end its field or part early.
bool KeptInEmsi(unsigned char c) {
    return (c >= ' ' && c <= 'Z') || (c >= '^' && c <= 'z') || c == '|' || c == '~';
}

std::string Field(std::string_view text) {
    return "{" + EscapeEmsiString(text) + "}";
}

std::string Bracketed(std::string_view text) {
    return "[" + std::string(text) + "]";
}

constexpr char HexDigits[] = "0123456789abcdef";

// Has no padding, and the loop body runs once even for 0, which gives "0" and not an empty string.
// 255 gives "ff".
std::string LowerHex(uint64_t v) {
    std::string out;
    do {
        out.insert(out.begin(), HexDigits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return out;
}

// Fields 9 and 10 of the remaining list are an add-on: its name and value.
bool TakeAddon(TStringColl& fields, TEmsiRemoteData& out, std::optional<std::string>& moh,
               std::optional<std::string>& traf) {
    std::string name = fields.StringAt(9);
    std::string value = fields.StringAt(10);
    if (!UnescapeEmsiString(name)) return false;
    switch (EmsiExtraFieldIndex(name)) {
    case TEmsiExtraField::IDENT: {
        TStringColl parts;
        // The value is split while still escaped, so an escaped "]" inside a part is not taken for
        // the end of that part.
        if (!SplitEmsiFields(value, parts, ']')) return false;
        // Ident has six slots, so parts beyond the sixth are ignored. The walk goes from the last
        // part to the first; a part that does not unescape ends it, leaving the lower slots
        // untouched, yet the packet is still accepted.
        for (int64_t i = std::min<int64_t>(5, parts.Count() - 1); i >= 0; --i) {
            std::string part = parts.StringAt(i);
            if (!UnescapeEmsiString(part)) break;
            out.Ident[static_cast<size_t>(i)] = part;
        }
        out.HasIdent = true;
        break;
    }
    case TEmsiExtraField::MOH:
        // Kept raw until all add-ons are read, because TRAF may still follow and takes precedence.
        // If the name is repeated, the last value counts.
        moh = value;
        break;
    case TEmsiExtraField::TRAF:
        traf = value;
        break;
    case TEmsiExtraField::TRX: {
        TStringColl parts;
        // Exactly one bracketed hex number is accepted here; anything else refuses the whole
        // packet.
        if (!SplitEmsiFields(value, parts, ']') || parts.Count() != 1) return false;
        std::string text = parts.StringAt(0);
        if (!UnescapeEmsiString(text)) return false;
        out.RemoteTime = UInt64FromText(text, 16);
        if (!out.RemoteTime) return false;
        break;
    }
    case TEmsiExtraField::Unknown:
        if (!UnescapeEmsiString(value)) return false;
        out.AddonLines.push_back(Format("EMSI Addon : %s %s", name, value));
        break;
    }
    return true;
}

// TRAF wins: when it is present, MOH# is not even decoded. With neither, the traffic fields keep
// their defaults and the packet is still good.
bool ReadTraffic(const std::optional<std::string>& moh, const std::optional<std::string>& traf,
                 TEmsiRemoteData& out) {
    if (traf) {
        std::string text = *traf;
        if (!UnescapeEmsiString(text)) return false;
        return ParseTrafficAnnouncement(text, true, out.TrafficForUs, out.TrafficLine);
    }
    if (!moh) return true;
    std::string text = *moh;
    if (!UnescapeEmsiString(text) || text.size() < 2) return false;
    // Cuts one character from each end, so "[1f4]" is read as hex 1f4, which is 500. The size
    // check above keeps the subtraction from wrapping below zero.
    std::optional<uint64_t> total = UInt64FromText(std::string_view(text).substr(1, text.size() - 2), 16);
    if (!total) return false;
    out.TrafficForUs = *total;
    if (*total != 0) out.TrafficLine = Format("Remote has %sb for us", GroupedDigits(*total));
    return true;
}

} // namespace

std::string EscapeEmsiString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would give a negative
        // index into HexDigits. "[" (0x5b) becomes "\5b".
        auto c = static_cast<unsigned char>(ch);
        if (KeptInEmsi(c))
            out += ch;
        else {
            out += '\\';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        }
    }
    return out;
}

// The order of the first nine fields is the contract with ParseEmsiFields, which picks them by
// index: password at 2, link codes at 3, codes at 4, product code at 5, mailer name at 6. A
// password failure stops after the ninth, the fewest the parser accepts.
std::string BuildEmsiFields(const TEmsiOutData& d) {
    std::string out = Field("EMSI") + Field(d.Addresses) + Field(d.Password) + Field("8N1");
    out += Field(EmsiCodesToStr(d.Codes)) + Field("7ff") + Field(ProductName);
    out += Field(d.Version) + Field("OK");
    if (d.PasswordFailed) return out;
    // These six parts stand in the order of the slots in TEmsiRemoteData::Ident. Empty phone and
    // flags get a placeholder.
    std::string ident = Bracketed(EscapeEmsiString(d.Station)) + Bracketed(EscapeEmsiString(d.Location)) +
                        Bracketed(EscapeEmsiString(d.Sysop)) +
                        Bracketed(EscapeEmsiString(d.Phone.empty() ? "-Unpublished-" : d.Phone)) +
                        Bracketed(Format("%d", d.ConnectSpeed)) +
                        Bracketed(EscapeEmsiString(d.Flags.empty() ? "XA" : d.Flags));
    // The parts are escaped already; their brackets are the value's own.
    out += Field("IDENT") + "{" + ident + "}";
    out += Field("TRX#") + "{" + Bracketed(LowerHex(d.LocalTime)) + "}";
    // TRAF gives the two amounts apart, MOH# their sum. With 256 mail bytes and 16 file bytes,
    // TRAF carries "100 10" and MOH# carries "[110]".
    if (d.Answering && (d.MailBytes != 0 || d.FileBytes != 0)) {
        out += Field("TRAF") + Field(LowerHex(d.MailBytes) + " " + LowerHex(d.FileBytes));
        out += Field("MOH#") + "{" + Bracketed(LowerHex(d.MailBytes + d.FileBytes)) + "}";
    }
    out += Field("XDATETIME") + "{" + Bracketed(EscapeEmsiString(d.DateTime)) + "}";
    return out;
}

std::string EmsiDatBody(std::string_view fields) {
    // The length counts the fields alone, without the "EMSI_DAT" prefix: 300 bytes give
    // "EMSI_DAT012C". Four digits are a minimum width, so the header keeps its size only up to
    // 65535 bytes.
    return Format("EMSI_DAT%.4X", static_cast<uint32_t>(fields.size())) + std::string(fields);
}

std::string EmsiDatCrc(std::string_view body) {
    return Format("%.4X", static_cast<uint32_t>(Crc16Block(body.data(), body.size())));
}

// Fills the result as it goes, so after a false return it may be partly set and should not be
// used.
bool ParseEmsiFields(std::string_view data, TEmsiRemoteData& out) {
    TStringColl fields;
    if (!SplitEmsiFields(data, fields, '}') || fields.Count() < 9) return false;
    std::string fingerprint = fields.StringAt(0);
    if (!UnescapeEmsiString(fingerprint) || UpperCase(fingerprint) != "EMSI") return false;
    out.Addresses = fields.StringAt(1);
    out.MailerName = fields.StringAt(6);
    out.ProductCode = fields.StringAt(5);
    out.Version = fields.StringAt(7);
    out.Serial = fields.StringAt(8);
    if (!UnescapeEmsiString(out.Addresses) || !UnescapeEmsiString(out.MailerName) ||
        !UnescapeEmsiString(out.ProductCode) || !UnescapeEmsiString(out.Version) ||
        !UnescapeEmsiString(out.Serial))
        return false;
    out.BinkPlus = out.MailerName == "Bink/+";
    std::optional<std::string> moh, traf;
    // Each pass handles the pair at 9 and 10 and removes it, so the next pair slides into the same
    // place. Thirteen fields make two passes; a lone tenth field is ignored. Index 10 must be
    // freed first, since freeing 9 would shift the value down to 9.
    while (fields.Count() >= 11) {
        if (!TakeAddon(fields, out, moh, traf)) return false;
        fields.FreeAt(10);
        fields.FreeAt(9);
    }
    if (!ReadTraffic(moh, traf, out)) return false;
    out.Password = fields.StringAt(2);
    out.LinkCodesText = fields.StringAt(3);
    out.CodesText = fields.StringAt(4);
    if (!UnescapeEmsiString(out.Password) || !UnescapeEmsiString(out.LinkCodesText) ||
        !UnescapeEmsiString(out.CodesText))
        return false;
    out.LinkCodes = EmsiLinkCodesFromStr(out.LinkCodesText);
    out.Codes = EmsiCodesFromStr(out.CodesText);
    return true;
}

// Within each group the first code found wins, so NRQ hides HFR and PUA hides PUP. Pickup codes
// count only when calling, hold codes only when not. HRQ is tested on its own and can join a hold
// flag: HXT with HRQ sets both bits.
uint16_t EmsiRemoteSessionFlags(TEmsiCodeSet codes, TEmsiLinkCodeSet link, bool calling, bool binkPlus) {
    uint16_t flags = binkPlus ? RemoteBinkPlus : 0;
    auto has = [codes](TEmsiCode c) { return (codes & EmsiCodeBit(c)) != 0; };
    auto hasLink = [link](TEmsiLinkCode c) { return (link & EmsiLinkCodeBit(c)) != 0; };
    if (has(TEmsiCode::NRQ))
        flags |= RemoteNoFreqs;
    else if (has(TEmsiCode::HFR))
        flags |= RemoteHoldFreqs;
    if (calling) {
        if (hasLink(TEmsiLinkCode::PUA))
            flags |= RemotePickupAll;
        else if (hasLink(TEmsiLinkCode::PUP))
            flags |= RemotePickupPrimary;
        else if (hasLink(TEmsiLinkCode::NPU))
            flags |= RemoteNoPickup;
    } else {
        if (hasLink(TEmsiLinkCode::HAT))
            flags |= RemoteHoldAll;
        else if (hasLink(TEmsiLinkCode::HXT))
            flags |= RemoteHoldExceptMail;
        if (hasLink(TEmsiLinkCode::HRQ)) flags |= RemoteHoldRequests;
    }
    return flags;
}

namespace {
// The position in this table is both the preference and the protocol number less one, so moving an
// entry changes the numbers as well.
constexpr TEmsiCode ProtocolOrder[] = {TEmsiCode::HYD, TEmsiCode::JAN, TEmsiCode::KER, TEmsiCode::DZA,
                                       TEmsiCode::ZAP, TEmsiCode::ZMO, TEmsiCode::YMO};
} // namespace

uint8_t EmsiChooseProtocol(TEmsiCodeSet offered, TEmsiCodeSet remote) {
    TEmsiCodeSet common = offered & remote;
    for (uint8_t i = 0; i < std::size(ProtocolOrder); ++i)
        if (common & EmsiCodeBit(ProtocolOrder[i])) return static_cast<uint8_t>(i + 1);
    // One past the seven table entries. An eighth entry would be given this same number, so the
    // value has to move if the table grows.
    return 8;
}

// Inverse of EmsiChooseProtocol: 2 gives JAN, while 0, 8 and anything higher give NCP.
TEmsiCode EmsiProtocolCode(uint8_t chosen) {
    if (chosen >= 1 && chosen <= std::size(ProtocolOrder)) return ProtocolOrder[chosen - 1];
    return TEmsiCode::NCP;
}

std::string EmsiLogText(std::string_view fields) {
    // Walks the fields as SplitEmsiFields does and puts "***" in place of the third one.
    std::string out;
    size_t at = 0;
    for (int index = 0; at < fields.size(); ++index) {
        size_t start = at;
        // The opening character is stepped over unread, so each field takes at least one character
        // and the outer loop must end.
        ++at;
        while (at < fields.size()) {
            // A doubled "}}" belongs to the field's text and does not close it.
            if (fields[at] == '}' && at + 1 < fields.size() && fields[at + 1] == '}') {
                at += 2;
                continue;
            }
            if (fields[at] == '}') break;
            ++at;
        }
        size_t end = std::min(at + 1, fields.size());
        // The mask has a fixed length, so the log does not show how long the password is.
        // "{EMSI}{1:2/3}{pw}" becomes "{EMSI}{1:2/3}{***}"; a third field without its closing
        // brace is shown without one.
        if (index == 2)
            out += std::string(1, fields[start]) + "***" + (at < fields.size() ? "}" : "");
        else
            out += fields.substr(start, end - start);
        at = end;
    }
    return EscapeControlChars(out);
}
