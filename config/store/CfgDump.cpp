/*
 * Turns configuration objects into text by testing their runtime class. DumpConfig walks the
 * container's slots and hands the filled ones to DumpRecord, which prints the record's own fields
 * and, for a collection of objects, goes on through Items to Element and, for events, to Atom. The
 * class tests are dynamic_casts tried in order, and in DumpRecord and Element the first match that
 * returns decides the text, so a base class must not be tested ahead of a class derived from it.
 * An object that matches no test still gives its class name. The helpers keep no state and change
 * nothing in the objects they read.
 */
#include "config/store/CfgDump.h"

#include "config/records/CfgContainer.h"
#include "config/records/OldRecs.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"

namespace {

// Wraps the text in quotes and escapes whatever could break the one-line layout, so a value with a
// line end stays on its line. For example, a"b becomes "a\"b", and a tab becomes \x09.
std::string Quote(std::string_view s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\n') {
            // CR and LF are tested before the general control-character branch, which would
            // otherwise print them as \x0d and \x0a.
            q += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The cast to unsigned char matters where char is signed: a byte of 0x80 or above
            // would be negative, pass the test for less than 0x20 and be escaped. With the cast
            // such bytes, UTF-8 text among them, go through unchanged.
            q += Format("\\x%.2x", static_cast<unsigned char>(c));
        } else {
            q += c;
        }
    }
    return q + "\"";
}

std::string Strings(const TStringColl& coll) {
    std::string s = "[";
    // The separator goes before every string but the first, so an empty list gives []. Since the
    // strings are quoted, a comma inside one can't be taken for a separator.
    for (int64_t i = 0; i < coll.Count(); ++i) s += (i ? ", " : "") + Quote(coll.StringAt(i));
    return s + "]";
}

std::string Ids(const std::vector<int32_t>& ids) {
    std::string s = "[";
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + Format("%d", ids[i]);
    return s + "]";
}

// Receives the secret itself but returns only whether it is empty, so callers can put the result
// into the text directly.
std::string Secret(std::string_view s) {
    return s.empty() ? "none" : "set";
}

std::string Refs(const TLineRefs& r) {
    return Format("reserved=%u station=%d port=%d modem=%d restrict=%d", r.Reserved, r.StationId, r.PortId,
                  r.ModemId, r.RestrictId);
}

std::string Restriction(const TRestrictionData& d) {
    return "required=" + Strings(*d.Required) + " forbidden=" + Strings(*d.Forbidden);
}

std::string Element(const TObject& item);

// The tests here don't return: each one that matches appends its fields to the class name and type
// number. An atom that matches none of them prints just those two.
std::string Atom(const TEventAtom& a) {
    std::string s = Format("%s typ=%d", ClassNameOf(a), a.Typ);
    if (auto* p = dynamic_cast<const TEvParString*>(&a)) s += " s=" + Quote(p->S);
    if (auto* p = dynamic_cast<const TEvParUV*>(&a)) s += Format(" v=%d", p->V);
    if (auto* p = dynamic_cast<const TEvParDStr*>(&a)) s += " s1=" + Quote(p->S1) + " s2=" + Quote(p->S2);
    if (auto* p = dynamic_cast<const TEvParGrid*>(&a)) {
        s += " s=" + Quote(p->S) + " columns=[";
        // A column is itself a list of strings, so the lists nest: two columns holding a, b and c
        // print as columns=[["a", "b"], ["c"]].
        for (size_t i = 0; i < p->Columns.size(); ++i) s += (i ? ", " : "") + Strings(*p->Columns[i]);
        s += "]";
    }
    return s;
}

// Describes one item of a collection. The id and the name are added first, without returning, so
// that the branches below for element and named classes need to add only their own fields. Record
// classes of older layouts have branches of their own, because they hold fewer or differently
// typed fields.
std::string Element(const TObject& item) {
    std::string s = ClassNameOf(item);
    if (auto* e = dynamic_cast<const TElement*>(&item)) s += Format(" id=%d", e->Id);
    if (auto* n = dynamic_cast<const TNamed*>(&item)) s += " name=" + Quote(n->FName);
    if (auto* r = dynamic_cast<const TLineRec*>(&item))
        return s + " " + Refs(r->Refs) + " log=" + Quote(r->LogFName) + " fax=" + Quote(r->FaxInbound) +
               " events=" + Ids(r->EvtIds);
    if (auto* r = dynamic_cast<const TLineRec_v3011*>(&item))
        return s + " " + Refs(r->Refs) + " log=" + Quote(r->LogFName) + " events=" + Ids(r->EvtIds);
    if (auto* r = dynamic_cast<const TLineRec_v3010*>(&item))
        return s + " " + Refs(r->Refs) + " log=" + Quote(r->LogFName);
    if (auto* r = dynamic_cast<const TStationRec*>(&item))
        return s + " data=" + Strings(*r->Data) + " banner=" + Quote(r->Banner) +
               " remoteAkas=" + Strings(*r->RemoteAkas) + " localAkas=" + Strings(*r->LocalAkas);
    if (auto* r = dynamic_cast<const TStationRec_v3021*>(&item))
        return s + " data=" + Strings(*r->Data) + " banner=" + Quote(r->Banner);
    if (auto* r = dynamic_cast<const TStationRec_v3020*>(&item)) return s + " data=" + Strings(*r->Data);
    if (auto* r = dynamic_cast<const TPortRec*>(&item)) return s + " " + Quote(r->Name());
    if (auto* r = dynamic_cast<const TModemRec*>(&item))
        return s + " responses=" + Strings(*r->Responses) + " commands=" + Strings(*r->Commands) +
               Format(" options=%d", r->Options) + " fax=" + Quote(r->ExtFaxCmd) +
               " flagLists=" + Strings(*r->FlagLists) + " flagCmds=" + Strings(*r->FlagCmds);
    if (auto* r = dynamic_cast<const TModemRec_v3040*>(&item))
        return s + " responses=" + Strings(*r->Responses) + " commands=" + Strings(*r->Commands);
    if (auto* r = dynamic_cast<const TRestrictionRec*>(&item)) return s + " " + Restriction(*r->Data);
    // Here the two values are single strings, whereas the branch above reads string lists through
    // the record's Data; hence Quote and not Restriction.
    if (auto* r = dynamic_cast<const TRestrictionRec_v3050*>(&item))
        return s + " required=" + Quote(r->Required) + " forbidden=" + Quote(r->Forbidden);
    if (auto* r = dynamic_cast<const TEventContainer*>(&item)) {
        s += " cron=" + Quote(r->Cron) +
             Format(" duration=%d permanent=%d utc=%d", r->Duration, r->Permanent, r->Utc);
        // Atoms are indented by four spaces, under the two that Items gives the event, so they can
        // be told from the next item. An event without atoms stays on one line.
        for (int64_t i = 0; i < r->Atoms->Count(); ++i) s += "\n    " + Atom(*r->Atom(i));
        return s;
    }
    // The addresses are shown in full, while the password passes through Secret and comes out as
    // set or none.
    if (auto* r = dynamic_cast<const TPasswordRec*>(&item))
        return s + " addrs=" + Quote(r->List->AddrsToStr()) + " password=" + Secret(r->Password);
    if (auto* r = dynamic_cast<const TPerPollRec*>(&item))
        return s + " addrs=" + Quote(r->List->AddrsToStr()) + " cron=" + Quote(r->Cron);
    if (auto* r = dynamic_cast<const TNodeOvr*>(&item))
        return s + " " + FidoAddrStr(r->Addr) + " " + Quote(r->Ovr);
    if (auto* r = dynamic_cast<const TExtPoll*>(&item))
        return s + " addrs=" + Quote(r->Addrs) + " options=" + Quote(r->Options) + " app=" + Quote(r->App);
    // The text is fixed: the key is not read here, so an entry reports key=set whatever the key
    // holds.
    if (auto* r = dynamic_cast<const TEncryptedNodeData*>(&item))
        return s + " " + FidoAddrStr(r->Addr) + " key=set";
    if (auto* r = dynamic_cast<const TFileBoxCfg*>(&item))
        return s + Format(" flavour=%d", r->Flavour) + " addrs=" + Quote(r->Addrs) +
               " dirs=" + Quote(r->Dirs);
    return s;
}

std::string Items(const TColl& coll) {
    std::string s;
    // The line break comes before each item, not after it. An empty collection therefore adds
    // nothing, and the caller decides what follows the last item.
    for (int64_t i = 0; i < coll.Count(); ++i) s += "\n  " + Element(*coll.ItemAt(i));
    return s;
}

} // namespace

// Classes that share a base are tested from the special to the general: the plain string list and
// the plain collection come after the classes that add fields to them. A new record class with
// fields of its own belongs above its base, or only the base's contents are printed.
std::string DumpRecord(const TAdvObject& rec) {
    std::string s = "[" + ClassNameOf(rec) + "]";
    if (auto* r = dynamic_cast<const TInstallRec*>(&rec)) return s + Format(" stamp=%u", r->Stamp);
    if (auto* r = dynamic_cast<const TStartupRec*>(&rec))
        return s + " lines=" + Ids(r->LineIds) + Format(" flags=%d", r->Flags);
    if (auto* r = dynamic_cast<const TNodelistData*>(&rec))
        return s + " prefixes=" + Strings(*r->PhonePrefixes) +
               " replacements=" + Strings(*r->PhoneReplacements) + " files=" + Strings(*r->Files);
    // Must stay ahead of the TStringColl test below, which would also match this class and leave
    // out Reserved.
    if (auto* r = dynamic_cast<const TPathnameColl*>(&rec))
        return s + " " + Strings(*r) + Format(" reserved=%d", r->Reserved);
    if (auto* r = dynamic_cast<const TFreqData*>(&rec)) {
        s += Format(" flags=%d", r->Flags);
        for (int64_t i = 0; i < r->Count(); ++i) {
            // Lists are told apart by their position, so the two password lists are recognised by
            // index alone. They print a count: three passwords give "3 passwords", where another
            // list prints its strings. A new secret list has to be added to this condition.
            bool secret = i == int64_t(TFreqList::DirPasswords) || i == int64_t(TFreqList::AliasPasswords);
            const TStringColl& list = *r->At<TStringColl>(i);
            s += Format("\n  list %d: ", i) + (secret ? Format("%d passwords", list.Count()) : Strings(list));
        }
        return s;
    }
    if (auto* r = dynamic_cast<const TIPRec*>(&rec))
        return s + " ports=" + Strings(*r->Ports) + " data=" + Strings(*r->Data) + " " +
               Restriction(*r->Restrict) +
               Format(" speed=%d maxIn=%d maxOut=%d", r->SpeedAssumption, r->MaxIn, r->MaxOut) +
               " banner=" + Quote(r->Banner);
    if (auto* r = dynamic_cast<const TStringColl*>(&rec)) return s + " " + Strings(*r);
    if (auto* r = dynamic_cast<const TIpEvtIds*>(&rec)) return s + " " + Ids(r->Ids);
    if (auto* r = dynamic_cast<const TPollOptionsData*>(&rec)) {
        // Ids takes a vector of int32_t, so the values are copied into one first.
        std::vector<int32_t> values(r->Values.begin(), r->Values.end());
        return s + " " + Ids(values);
    }
    if (auto* r = dynamic_cast<const TProxyData*>(&rec))
        return s + Format(" use=%d addr=", r->Use) + Quote(r->Addr) + Format(" port=%d", r->Port);
    if (auto* r = dynamic_cast<const TElementColl*>(&rec))
        return s + Format(" current=%d", r->CurrentId) + Items(*r);
    if (auto* r = dynamic_cast<const TPasswordColl*>(&rec))
        return s + " file=" + Quote(r->AuxFile) + Items(*r);
    if (auto* r = dynamic_cast<const TAbsNodeOvrColl*>(&rec))
        return s + " file=" + Quote(r->AuxFile) + Items(*r);
    if (auto* r = dynamic_cast<const TFileBoxCfgColl*>(&rec))
        return s + " root=" + Quote(r->Root) + Items(*r);
    // The last test, since it matches whatever collection the branches above did not take. Placed
    // earlier it would drop fields such as CurrentId, AuxFile and Root.
    if (auto* r = dynamic_cast<const TColl*>(&rec)) return s + Items(*r);
    return s;
}

std::string DumpConfig(const TCfgContainer& cfg) {
    std::string s = cfg.HasKey() ? "master key: set\n" : "master key: none\n";
    // Slots can be empty, and an empty one leaves no line. A missing record therefore shows in a
    // comparison as an absent line.
    TCfgContainer::ForEachSlot(cfg, [&](const auto& slot) {
        if (slot) s += DumpRecord(*slot) + "\n";
    });
    return s;
}
