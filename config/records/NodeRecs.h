#pragma once
// The per-node settings: session passwords, periodic and external polls, node overrides,
// encrypted links and file boxes, with their collections.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/records/RecordFields.h"
#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

class TAddrListRec : public TAdvCpObject {
public:
    TOwned<TFidoAddrColl> List;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

// An address-list record that is never copied.
class TAddrListRecNCP : public TAddrListRec {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override;
};

class TPasswordRec : public TAddrListRecNCP {
public:
    std::string Password;

    TPasswordRec() = default;
    // The password does not outlive its record in freed memory.
    ~TPasswordRec() override;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TPerPollRec : public TAddrListRec {
public:
    // Cron periods, several separated by ';'.
    std::string Cron;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TPerPollRec>(*this); }
};

// A list with the name of the file whose entries are added to it at run time.
class TAuxFileColl : public TColl {
public:
    std::string AuxFile;

    // Body: the collection's, then the file name.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    // Covers the file name too.
    uint32_t CalcCrc(uint32_t start) const override;

protected:
    void CopySettingsTo(TColl& target) const override;
};

// The session passwords.
class TPasswordColl : public TAuxFileColl, private TCollWatcher {
public:
    TPasswordColl() = default;
    ~TPasswordColl() override;

    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;
    TPasswordRec* Rec(int64_t index) const { return At<TPasswordRec>(index); }
    // The password of the first record whose list holds exactly this address; nil when none.
    // Found in an index by address that follows each change of the collection and of the
    // records' address lists as it happens; the index only reads, so readers on several threads
    // may share it while no one changes the collection. A record's List is not to be replaced
    // while the record is in the collection (its addresses may be changed).
    const std::string* FindPassword(const TFidoAddress& addr) const;
    // The same, empty when none.
    std::string GetPassword(const TFidoAddress& addr) const;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPasswordColl>(); }
    void ItemEntered(const TObject* item) override;
    void ItemLeft(const TObject* item) override;
    void ItemsLeaving() override;
    void ItemsReordered() override;

private:
    using TRecs = std::vector<const TPasswordRec*>;

    void CollChanging(const TObject* tag) override;
    void CollChanged(const TObject* tag) override;
    // isLast: no record behind this one is in the index, so it goes behind every record that
    // shares one of its addresses without a look at where they stand.
    void IndexRec(const TPasswordRec& rec, bool isLast);
    void UnindexRec(const TPasswordRec& rec);
    // Of records in the collection, the one that stands first.
    const TPasswordRec* Earliest(const TRecs& recs) const;

    // Every address to the first record that holds it, and to the later ones when several do.
    std::unordered_map<TFidoAddress, const TPasswordRec*, TFidoAddrHash> first_;
    std::unordered_map<TFidoAddress, TRecs, TFidoAddrHash> later_;
};

class TNodeOvr : public TAdvCpObject {
public:
    TFidoAddress Addr;
    std::string Ovr;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TNodeOvr>(*this); }
};

// Node overrides.
class TAbsNodeOvrColl : public TAuxFileColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;
    TNodeOvr* Rec(int64_t index) const { return At<TNodeOvr>(index); }
};

class TDialupNodeOvrColl : public TAbsNodeOvrColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TDialupNodeOvrColl>(); }
};

class TIPNodeOvrColl : public TAbsNodeOvrColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIPNodeOvrColl>(); }
};

class TPerPollColl : public TColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;
    TPerPollRec* Rec(int64_t index) const { return At<TPerPollRec>(index); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPerPollColl>(); }
};

// A poll run by an external program.
class TExtPoll : public TAdvCpObject {
public:
    std::string Addrs;
    std::string Options;
    std::string App;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TExtPoll>(*this); }
};

class TExtPollColl : public TColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;
    TExtPoll* Rec(int64_t index) const { return At<TExtPoll>(index); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TExtPollColl>(); }
};

// The DES key of the encrypted link with one node.
class TEncryptedNodeData : public TAdvCpObject {
public:
    TFidoAddress Addr;
    std::array<uint8_t, 8> Key{};

    TEncryptedNodeData() = default;
    TEncryptedNodeData(const TEncryptedNodeData&) = default;
    TEncryptedNodeData& operator=(const TEncryptedNodeData&) = default;
    ~TEncryptedNodeData() override;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override {
        return std::make_unique<TEncryptedNodeData>(*this);
    }
};

// Sorted by address.
class TEncryptedNodeColl : public TSortedCollOf<TEncryptedNodeData, TFidoAddress> {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    const TFidoAddress& KeyOfItem(const TEncryptedNodeData& item) const override { return item.Addr; }
    int CompareKeys(const TFidoAddress& a, const TFidoAddress& b) const override {
        return CompareFidoAddr(a, b);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TEncryptedNodeColl>(); }
};

// One directory, or two separated by '|'.
constexpr int FileBoxSingleDir = 3;
constexpr int FileBoxTwoDirs = 4;

class TFileBoxCfg : public TAdvCpObject {
public:
    // An outbound status code, shown as its flavour letter.
    uint8_t Flavour = 0;
    std::string Addrs;
    std::string Dirs;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TFileBoxCfg>(*this); }
    // Piece n (0 or 1) of the directory text made absolute against root; empty when missing.
    std::string DirName(const std::string& root, int n) const;
    int DirMode() const;
};

class TFileBoxCfgColl : public TColl {
public:
    std::string Root;
    // Set on the collection when it was copied (not stored): the outbound takes its copy of a
    // collection once.
    mutable bool Copied = false;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override;
    TItemPtr ReadItem(TxStream& stream) override;
    TFileBoxCfg* Rec(int64_t index) const { return At<TFileBoxCfg>(index); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFileBoxCfgColl>(); }
    void CopySettingsTo(TColl& target) const override;
};
