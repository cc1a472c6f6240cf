#pragma once
// The single records of the configuration and its plain string tables: the stream frame, the
// install stamp, the start-up record, the nodelist settings, the path list, the two-column tables,
// the file-request settings, the proxy, the poll options and the daemon's event ids.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/records/RecordFields.h"
#include "core/coll/xColl.h"

// The first record of a configuration stream: marks the stream valid.
class TStarter : public TAdvObject {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream&) const override {}
};

// The last record: ends the load.
class TTerminator : public TAdvObject {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream&) const override {}
};

class TInstallRec : public TAdvObject {
public:
    // Unix time (UTC) at which the record was first created.
    uint32_t Stamp = 0;

    void Load(TxStream& stream) override { Stamp = stream.ReadVarint(); }
    void Store(TxStream& stream) const override { stream.WriteVarint(Stamp); }
};

constexpr uint8_t StartupRunDaemon = 0x01;
constexpr uint8_t StartupFastLog = 0x02;
constexpr uint8_t StartupNoPartialLog = 0x04;

class TStartupRec : public TAdvCpObject {
public:
    // The lines opened at start.
    std::vector<int32_t> LineIds;
    uint8_t Flags = 0;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TStartupRec>(*this); }
    bool IsStartupLine(int32_t id) const;
};

class TNodelistData : public TAdvCpObject {
public:
    // Row i of the first two: a number beginning with prefix i gets replacement i instead.
    TOwned<TStringColl> PhonePrefixes;
    TOwned<TStringColl> PhoneReplacements;
    TOwned<TStringColl> Files;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TNodelistData>(*this); }
};

// Entry 0 is the fax inbound when a line names none, entry 2 the temporary directory of external
// request processing.
class TPathnameColl : public TStringColl {
public:
    // Stored, read by nothing.
    int32_t Reserved = 0;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPathnameColl>(); }
    void CopySettingsTo(TColl& target) const override;
};

// The columns of the two-column tables: row i of column A belongs to row i of column B.

// File masks of a post-processor.
class TExtCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TExtCollA>(); }
};

// Its command.
class TExtCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TExtCollB>(); }
};

// The text a caller enters for a door.
class TDrsCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TDrsCollA>(); }
};

// The door command and parameters.
class TDrsCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TDrsCollB>(); }
};

// A cron record.
class TCrnCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TCrnCollA>(); }
};

// Its command.
class TCrnCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TCrnCollB>(); }
};

// Remote addresses.
class TIpAkaCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIpAkaCollA>(); }
};

// The local addresses presented to them.
class TIpAkaCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIpAkaCollB>(); }
};

// An address mask list.
class TIpDomCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIpDomCollA>(); }
};

// Its root domain.
class TIpDomCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIpDomCollB>(); }
};

constexpr int FreqListCount = 6;
enum class TFreqList {
    Dirs = 0,
    DirPasswords = 1,
    Aliases = 2,
    AliasPaths = 3,
    AliasPasswords = 4,
    Processor = 5
};
constexpr uint8_t FreqDisabled = 0x01;
constexpr uint8_t FreqRecursive = 0x02;
constexpr uint8_t FreqMasks = 0x04;
constexpr uint8_t FreqProcessor = 0x10;

// The file-request settings: six string lists and the flags.
class TFreqData : public TColl {
public:
    uint8_t Flags = 0;

    // Five empty lists and a sixth holding one empty string.
    TFreqData();
    // Body: the collection's, then the flags byte.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    TItemPtr ReadItem(TxStream& stream) override;
    TStringColl& List(TFreqList i) const { return *At<TStringColl>(static_cast<int64_t>(i)); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override;
    void CopySettingsTo(TColl& target) const override;
};

constexpr int32_t DefaultProxyPort = 1080;

// The SOCKS4 proxy of outgoing TCP/IP connections.
class TProxyData : public TAdvCpObject {
public:
    bool Use = false;
    std::string Addr;
    int32_t Port = DefaultProxyPort;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TProxyData>(*this); }
};

constexpr int PollOptionCount = 6;

class TPollOptionsData : public TAdvCpObject {
public:
    std::array<int32_t, PollOptionCount> Values{9, 6, 4, 60, 20, 0};

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TPollOptionsData>(*this); }
};

// The events linked to the TCP/IP daemon.
class TIpEvtIds : public TAdvCpObject {
public:
    std::vector<int32_t> Ids;

    void Load(TxStream& stream) override { Ids = ReadIdArray(stream); }
    void Store(TxStream& stream) const override { WriteIdArray(stream, Ids); }
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TIpEvtIds>(*this); }
};
