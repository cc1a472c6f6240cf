#pragma once
// Events: named elements with a cron time, a duration and a list of typed atoms, each atom one
// instruction to the lines and the daemon while the event runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/records/Elements.h"
#include "config/records/RecordFields.h"
#include "core/coll/xColl.h"

constexpr int32_t EventAtomTypeCount = 65;

// The parameter kinds of the atom types; 5 is used by no type.
enum class TEventParamKind : int32_t {
    None = 1,
    String = 2,
    ElementId = 3,
    Number = 4,
    TwoStrings = 6,
    TwoTexts = 7,
    StringAndGrid = 8,
};

// The kind of an atom type; a type outside 1..65 is an internal error.
TEventParamKind GetEventParamTyp(int32_t typ);

class TEventAtom : public TAdvCpObject {
public:
    int32_t Typ = 0;

    void Load(TxStream& stream) override { Typ = stream.ReadInt(); }
    void Store(TxStream& stream) const override { stream.WriteInt(Typ); }
    // The parameter text of the event dialog's atom list.
    virtual std::string Params() const = 0;
};

// The first '|'-separated part of the type's language text.
std::string EventAtomName(const TEventAtom& atom);

class TEvParVoid : public TEventAtom {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParVoid>(*this); }
    std::string Params() const override { return {}; }
};

class TEvParString : public TEventAtom {
public:
    std::string S;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParString>(*this); }
    std::string Params() const override { return S; }
};

// A number, or the id of a station, modem or restriction scheme of the dial-up configuration.
class TEvParUV : public TEventAtom {
public:
    int32_t V = 0;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParUV>(*this); }
    // Takes the configuration lock for an element id.
    std::string Params() const override;
};

class TEvParDStr : public TEventAtom {
public:
    std::string S1;
    std::string S2;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParDStr>(*this); }
    std::string Params() const override { return S1 + " (" + S2 + ")"; }
};

// Two multi-line texts.
class TEvParDMemo : public TEvParDStr {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParDMemo>(*this); }
    std::string Params() const override { return {}; }
};

// A string and a grid of string columns.
class TEvParGrid : public TEventAtom {
public:
    std::string S;
    std::vector<TOwned<TStringColl>> Columns;

    // The columns as their collection bodies, without object envelopes.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEvParGrid>(*this); }
    std::string Params() const override { return S; }
};

class TEventContainer : public TNamed {
public:
    std::string Cron;
    int32_t Duration = 0; // minutes
    // A plain collection of atoms in the stream.
    TOwned<TColl> Atoms;
    bool Permanent = false;
    // The cron text is read in UTC.
    bool Utc = false;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TEventContainer>(*this); }
    void SetDefault() override;
    TEventAtom* Atom(int64_t index) const { return Atoms->At<TEventAtom>(index); }

protected:
    // The body up to the atoms, shared with the old layout.
    void LoadCommon(TxStream& stream);
};

class TEventColl : public TElementColl {
public:
    TItemPtr ReadItem(TxStream& stream) override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TEventColl>(); }
};
