/*
 * Holds the global configuration and moves its records between slots and streams. Loading reads
 * objects one at a time, converts old layouts and puts each into the slot of its exact type;
 * storing walks the same slots between a starter and a terminator, or writes one enciphered block
 * there when a key is set. Cfg, CfgExists and SetCfg do not take the lock themselves, so the
 * caller must hold it. A separate stamp tells event processors to rebuild.
 */
#include "config/records/CfgContainer.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>

#include "config/records/OldRecs.h"
#include "config/store/CfgCipher.h"
#include "core/base/xBase.h"
#include "core/crypto/xDES.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"

std::atomic<uint32_t> EventStamp{0};
std::atomic<bool> CfgSaveAtExit{false};

namespace {

std::recursive_mutex CfgMutex;
// The depth is kept per thread, so a stray CfgLeave is caught in the thread that makes it and
// can never release a lock that another thread holds.
thread_local int32_t CfgDepth = 0;
// Per thread, so loads in different threads each see their own container through CfgLoadTarget.
thread_local TCfgContainer* LoadTarget = nullptr;

std::unique_ptr<TCfgContainer> GlobalCfg;

// Restores the previous target on exit, so a nested load, or one ended by an exception, leaves the
// outer target as it was.
class TLoadTargetScope {
public:
    explicit TLoadTargetScope(TCfgContainer* target) : saved_(LoadTarget) { LoadTarget = target; }
    ~TLoadTargetScope() { LoadTarget = saved_; }
    TLoadTargetScope(const TLoadTargetScope&) = delete;
    TLoadTargetScope& operator=(const TLoadTargetScope&) = delete;

private:
    TCfgContainer* saved_;
};

} // namespace

TCfgContainer::~TCfgContainer() {
    // Keeps the master key from lingering in freed memory.
    WipeMemory(Key.data(), Key.size());
}

bool TCfgContainer::HasKey() const {
    return std::any_of(Key.begin(), Key.end(), [](uint8_t b) { return b != 0; });
}

void TCfgContainer::SetKey(const uint8_t* key) {
    if (!key) {
        WipeMemory(Key.data(), Key.size());
        KeyCheck = 0;
        return;
    }
    std::copy(key, key + CfgKeySize, Key.begin());
    // An all-zero key counts as none, so it gets the same check word as a cleared one.
    KeyCheck = HasKey() ? DesCheckWord(Key.data(), CfgKeySize) : 0;
}

void TCfgContainer::Place(std::unique_ptr<TAdvObject> obj) {
    if (!obj) return;
    std::unique_ptr<TAdvObject> converted = ConvertLoadedRecord(std::move(obj), *this);
    // Conversion may leave nothing to place, for which the old record has no slot to fill.
    if (!converted) return;
    bool placed = false;
    ForEachSlot(*this, [&](auto& slot) {
        using T = typename std::remove_reference_t<decltype(slot)>::element_type;
        // converted is empty once released, so later slots must return before dereferencing it.
        if (placed) return;
        const auto& object = *converted;
        if (typeid(object) != typeid(T)) return;
        SetObj(slot, std::unique_ptr<T>(static_cast<T*>(converted.release())));
        placed = true;
    });
}

void TCfgContainer::TakeSlots(TCfgContainer& other) {
    ForEachSlotMember([&](auto member) {
        // SetObj fails when both containers hold the same slot, so their filled slots must not
        // overlap.
        if (other.*member) SetObj(this->*member, std::move(other.*member));
    });
    if (other.Notices)
        for (int64_t i = 0; i < other.Notices->Count(); ++i) {
            if (!Notices) Notices = std::make_unique<TStringColl>();
            // Notices are merged, not moved, so those already here survive.
            Notices->InsertStr(other.Notices->StringAt(i));
        }
}

void TCfgContainer::AddNotice(int32_t textId) {
    if (!Notices) Notices = std::make_unique<TStringColl>();
    Notices->InsertStr(LngStr(textId));
}

bool TCfgContainer::LoadFrom(TxStream& stream) {
    TLoadTargetScope scope(this);
    for (;;) {
        std::unique_ptr<TAdvObject> obj = stream.ReadObject();
        if (!stream.StartSeen) return false;
        Place(std::move(obj));
        if (stream.EndOfList) return true;
        int64_t left = stream.BytesLeft();
        if (left <= 0) return false;
    }
}

void TCfgContainer::StorePlain(TxStream& stream) const {
    stream.WriteObject(TStarter());
    ForEachSlot(*this, [&](const auto& slot) {
        if (slot) stream.WriteObject(*slot);
    });
    stream.WriteObject(TTerminator());
}

void TCfgContainer::Store(TxMemoryStream& stream) const {
    if (!HasKey()) {
        StorePlain(stream);
        return;
    }
    stream.WriteObject(TStarter());
    // The frame around the block is the same as in the plain form, so one load loop accepts both.
    stream.WriteObject(TCBCEncryptedCfgBlock(this));
    stream.WriteObject(TTerminator());
}

TCfgContainer* CfgLoadTarget() {
    return LoadTarget;
}

TCfgContainer& Cfg() {
    if (!GlobalCfg) GlobalFail("The configuration is not initialised");
    return *GlobalCfg;
}

bool CfgExists() {
    return GlobalCfg != nullptr;
}

void SetCfg(std::unique_ptr<TCfgContainer> cfg) {
    GlobalCfg = std::move(cfg);
}

void CfgEnter() {
    CfgMutex.lock();
    ++CfgDepth;
}

void CfgLeave() {
    if (CfgDepth <= 0) GlobalFail("Unexpected CfgLeave!");
    --CfgDepth;
    CfgMutex.unlock();
}

void AddNotice(int32_t textId) {
    TCfgLock lock;
    Cfg().AddNotice(textId);
}

void MarkEventsChanged() {
    // Two marks within one tick must still differ: a processor that refilled between them would
    // otherwise miss the second change.
    uint32_t seen = EventStamp.load();
    uint32_t next = TickCounter.load() + 1;
    // With the tick at 499, a stamp of 300 becomes 500, but a stamp of 500 becomes 501. When
    // another thread gets in first, the failed exchange reloads seen and the choice is made again
    // against its value.
    while (!EventStamp.compare_exchange_weak(seen, next == seen ? seen + 1 : next))
        next = TickCounter.load() + 1;
}
