#pragma once
// The items of the outbound tree: a node with the set of file kinds it has, and the files of a
// node with their after-send actions; and the collections of both.

#include <cstdint>
#include <memory>
#include <string>

#include "core/coll/SortedColl.h"
#include "core/ftn/FidoAddress.h"
#include "core/io/StoredObject.h"

class TOutFileColl;

class TOutItem : public TAdvCpOnlyObject {
public:
    TFidoAddress Address;
    // The file's full path; for a node of an unknown file, that file's path.
    std::string Name;
    // A file's attributes; a node's sort weight.
    uint32_t Attr = 0;
    uint32_t Size = 0;
    // Unix seconds UTC of the last write; 0 unknown.
    uint32_t Time = 0;

    virtual int32_t Status() const = 0;
    virtual uint16_t StatusSet() const = 0;
    virtual std::string StatusText() const = 0;
    virtual std::string ActionText() const = 0;
    virtual void Recalc() = 0;
};

class TOutFile : public TOutItem {
public:
    uint8_t Code = 0;
    // The system error of a file named in a flow list that could not be examined; 0 otherwise.
    uint32_t ErrorCode = 0;
    uint8_t Action = 0;
    // The directory a file-box file moves to after sending ("F/Move").
    std::string Dir2;

    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TOutFile>(*this); }
    int32_t Status() const override { return Code; }
    uint16_t StatusSet() const override;
    std::string StatusText() const override;
    std::string ActionText() const override;
    void Recalc() override {}
};

class TOutFileColl : public TColl {
public:
    TOutFile* File(int64_t index) const { return At<TOutFile>(index); }
    // The first file of that name, compared without regard to case; -1 when absent.
    int64_t IndexOfName(const std::string& name) const;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TOutFileColl>(); }
};

class TOutNode : public TOutItem {
public:
    TOutNode() = default;
    TOutNode(const TOutNode& other);
    TOutNode& operator=(const TOutNode&) = delete;

    // Bit n: a file of status code n exists; bit 0: a file that a flow list names is missing.
    uint16_t Status16 = 0;
    std::unique_ptr<TOutFileColl> Files;

    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TOutNode>(*this); }
    int32_t Status() const override;
    uint16_t StatusSet() const override { return Status16; }
    std::string StatusText() const override;
    std::string ActionText() const override { return {}; }
    // Size, time, error bit and weight from the collected files; a placeholder file for each kind
    // in the status set that none was collected for (not for a busy node).
    void Recalc() override;
};

// In address order (zone, net, node, point).
class TOutNodeColl : public TSortedCollOf<TOutNode, TFidoAddress> {
public:
    TOutNodeColl() { AllowDuplicates = true; }

protected:
    const TFidoAddress& KeyOfItem(const TOutNode& item) const override { return item.Address; }
    int CompareKeys(const TFidoAddress& a, const TFidoAddress& b) const override {
        return CompareFidoAddr(a, b);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TOutNodeColl>(); }
};

// The age of the item's file as the outbound view shows it (OutAgeText at the current time).
std::string OutItemAge(const TOutItem& item);

// Frees every file whose name an earlier one has (without regard to case).
void RemoveDuplicateFiles(TOutFileColl& files);
