// config.bin through the real load path, plain or enciphered: any file loads or fails with
// EGlobalFailure, every collection of a loaded configuration holds only the record classes its
// consumers take its items as, and a loaded configuration saves to a file that loads and saves
// again to the same bytes.
//
// Input: a mode byte, then the bytes. Mode 0 takes them as the file; modes 1 and 2 take them as
// the plain text of an enciphered block (CBC, and the old ECB form) under a fixed test key that
// the master-password prompt answers, so that the fuzzer reaches the reader behind the cipher.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/Recs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgUi.h"
#include "core/crypto/Des.h"
#include "core/crypto/DesCheckValue.h"
#include "core/io/MemStreams.h"
#include "core/io/StreamClassIds.h"
#include "core/text/GlobalFail.h"
#include "tests/fuzz/CfgFiles.h"

namespace {

TCfgKey TestKey() {
    TCfgKey key{};
    MasterKeyFromPassword("fuzzing", key);
    return key;
}

void WriteRecordHeader(TxStream& s, int32_t id, uint32_t length) {
    s.WriteVarint(static_cast<uint32_t>(id));
    s.WriteVarint(static_cast<uint32_t>(id) ^ StreamIdCheckXor);
    s.WriteUInt32LE(length, "fuzz");
}

// A starter, the plain text enciphered under the test key, a terminator.
std::string EncipheredFile(const uint8_t* plain, size_t size, bool cbc) {
    std::vector<uint8_t> cipher(plain, plain + size);
    cipher.resize((size + 7) / 8 * 8);
    uint32_t high, low;
    CfgKeyWords(TestKey(), high, low);
    if (cbc)
        DesCbc(cipher.data(), static_cast<uint32_t>(cipher.size()), TDesDirection::Encrypt, high, low);
    else
        DesEcb(cipher.data(), static_cast<uint32_t>(cipher.size()), TDesDirection::Encrypt, high, low);
    TxMemoryStream body;
    body.WriteVarint(static_cast<uint32_t>(cipher.size()));
    const TCfgKey key = TestKey();
    const uint16_t check = DesCheckWord(key.data(), CfgKeySize);
    const uint8_t checkBytes[2] = {static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8)};
    body.WriteExact(checkBytes, sizeof checkBytes, "fuzz");
    body.WriteExact(cipher.data(), cipher.size(), "fuzz");

    TxMemoryStream file;
    WriteRecordHeader(file, StreamClassId::Starter, 0);
    WriteRecordHeader(file, cbc ? StreamClassId::CBCEncryptedCfgBlock : StreamClassId::ECBEncryptedCfgBlock,
                      static_cast<uint32_t>(body.Size()));
    file.WriteExact(body.Memory(), static_cast<size_t>(body.Size()), "fuzz");
    WriteRecordHeader(file, StreamClassId::Terminator, 0);
    return std::string(reinterpret_cast<const char*>(file.Memory()), static_cast<size_t>(file.Size()));
}

// The prompt's answers left in this load: enough for nested blocks, bounded for a check word
// that the test key does not pass (the prompt would ask for ever).
int answersLeft = 0;

// A fresh configuration loaded from the file; false when the load refused it.
bool Load() {
    SetCfg(std::make_unique<TCfgContainer>());
    answersLeft = 8;
    try {
        return LoadConfig();
    } catch (const EGlobalFailure&) {
        return false;
    }
}

template <typename Rec> void CheckItems(const TColl* coll, std::string_view what) {
    if (!coll) return;
    for (int64_t i = 0; i < coll->Count(); ++i)
        FuzzCheck(dynamic_cast<Rec*>(coll->ItemAt(i)) != nullptr, what);
}

// The collections as their consumers read them: each item as the class it is taken for.
void WalkCollections(const TCfgContainer& cfg) {
    CheckItems<TLineRec>(cfg.Lines.get(), "lines hold line records");
    CheckItems<TStationRec>(cfg.Stations.get(), "stations hold station records");
    CheckItems<TPortRec>(cfg.Ports.get(), "ports hold port records");
    CheckItems<TModemRec>(cfg.Modems.get(), "modems hold modem records");
    CheckItems<TRestrictionRec>(cfg.Restricts.get(), "restrictions hold restriction records");
    CheckItems<TEventContainer>(cfg.Events.get(), "events hold event records");
    if (cfg.Events)
        for (int64_t i = 0; i < cfg.Events->Count(); ++i)
            CheckItems<TEventAtom>(cfg.Events->At<TEventContainer>(i)->Atoms.get(),
                                   "events hold event atoms");
    CheckItems<TPasswordRec>(cfg.Passwords.get(), "passwords hold password records");
    CheckItems<TPerPollRec>(cfg.PerPolls.get(), "polls hold poll records");
    CheckItems<TNodeOvr>(cfg.DialupNodeOvrs.get(), "dial-up overrides hold overrides");
    CheckItems<TNodeOvr>(cfg.IPNodeOvrs.get(), "TCP/IP overrides hold overrides");
    CheckItems<TEncryptedNodeData>(cfg.EncryptedNodes.get(), "encrypted links hold link records");
    CheckItems<TFileBoxCfg>(cfg.FileBoxes.get(), "file boxes hold file-box records");
    CheckItems<TExtPoll>(cfg.ExtPolls.get(), "external polls hold poll records");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitScratchConfig();
    TCfgUi ui;
    // A key that passed the check word but did not open the file is not offered again.
    ui.AskMasterPassword = [](uint16_t, int refused, TCfgKey& key) {
        if (refused > 0 || answersLeft-- <= 0) return false;
        key = TestKey();
        return true;
    };
    SetCfgUi(std::move(ui));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    const std::string file = mode == 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                       : EncipheredFile(data + 1, size - 1, mode == 1);
    const std::string name = ConfigFileName();
    WriteScratchFile(name, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (!Load()) return 0;
    WalkCollections(Cfg());

    FuzzCheck(SaveConfig(), "a loaded configuration saves");
    const std::string saved = ReadScratchFile(name);
    FuzzCheck(Load(), "a saved configuration loads");
    FuzzCheck(SaveConfig() && ReadScratchFile(name) == saved, "it saves again to the same bytes");
    return 0;
}
