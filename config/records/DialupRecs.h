#pragma once
// The dial-up elements: lines, stations, serial ports, modems and restriction schemes, their
// collections and the string lists they hold.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/records/Elements.h"
#include "config/records/RecordFields.h"
#include "core/base/xBase.h"
#include "core/coll/xColl.h"

// The nine response columns of a modem: Ring, Connect, OK, Busy, No carrier, No dial, Error,
// Voice, Ringing; each a blank-separated list of alternative words.
class TModemStdResp : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TModemStdResp>(); }
};

// Init, Answer, Dial prefix, Dial suffix, Hangup, Info.
class TModemCmdsColl : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TModemCmdsColl>(); }
};

// Blank-separated port numbers for raw, Telnet and BinkP connections.
class TInPortsColl : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TInPortsColl>(); }
};

// The required and the forbidden lines of a restriction.
class TRestrictionData : public TAdvCpObject {
public:
    TOwned<TStringColl> Required;
    TOwned<TStringColl> Forbidden;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TRestrictionData>(*this); }
    // Both lists in the dial-up scope; what is wrong in either goes into one error notice.
    bool Validate(HWND owner) const;
};

// The five int32 fields that the line layouts share.
struct TLineRefs {
    uint32_t Reserved = 0;
    int32_t StationId = CurrentElementId;
    int32_t PortId = CurrentElementId;
    int32_t ModemId = CurrentElementId;
    int32_t RestrictId = CurrentElementId;

    void Load(TxStream& stream);
    void Store(TxStream& stream) const;
};

class TLineRec : public TNamed {
public:
    TLineRefs Refs;
    // Relative to the home directory; empty falls back to the first entry of the path list.
    std::string FaxInbound;
    // Relative to the Logs directory.
    std::string LogFName;
    std::vector<int32_t> EvtIds;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TLineRec>(*this); }
    void SetDefault() override;
};

constexpr int StationDataCount = 6;
// The strings of station data: name, address list, sysop, location, phone (or IP address), flags.
enum class TStationField { Name = 0, Addrs = 1, Sysop = 2, Location = 3, Phone = 4, Flags = 5 };

class TStationRec : public TNamed {
public:
    TOwned<TStationDataColl> Data;
    std::string Banner;
    // Row i pairs remote addresses with the local addresses presented to them.
    TOwned<TStringColl> RemoteAkas;
    TOwned<TStringColl> LocalAkas;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TStationRec>(*this); }
    void SetDefault() override;
};

class TPortRec : public TElement {
public:
    int32_t PortIndex = 0; // 0 = COM1
    int32_t Speed = 115200;
    bool CtsRts = true;
    bool XonXoff = false;
    uint8_t DataBits = 8;
    uint8_t Parity = 0;   // index into "NOEMS"
    uint8_t StopBits = 0; // index into "1", "1.5", "2"

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TPortRec>(*this); }
    void SetDefault() override;
    std::string Name() const override;
    std::string FlowControlStr() const;
    std::string CharFormatStr() const;
};

// Modem option bits.
constexpr uint8_t ModemExtFax = 0x01;
constexpr uint8_t ModemFaxDte19200 = 0x02;

class TModemRec : public TNamed {
public:
    TOwned<TModemStdResp> Responses;
    TOwned<TModemCmdsColl> Commands;
    uint8_t Options = ModemFaxDte19200;
    std::string ExtFaxCmd;
    TOwned<TStringColl> FlagLists;
    // Row i: the Init/Prefix/Suffix strings for nodes that carry the flags of row i.
    TOwned<TStringColl> FlagCmds;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TModemRec>(*this); }
    void SetDefault() override;
};

class TRestrictionRec : public TNamed {
public:
    TOwned<TRestrictionData> Data;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TRestrictionRec>(*this); }
    void SetDefault() override;
};

class TLineColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TLineColl>(); }
};

class TStationColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TStationColl>(); }
};

class TPortColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPortColl>(); }
};

class TModemColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TModemColl>(); }
};

class TRestrictColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TRestrictColl>(); }
};
