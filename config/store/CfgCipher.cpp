#include "config/store/CfgCipher.h"

#include <vector>

#include "config/store/CfgFiles.h"
#include "config/store/CfgUi.h"
#include "core/base/xBase.h"
#include "core/crypto/xDES.h"
#include "core/io/xIo.h"

namespace {

constexpr uint32_t DesBlockSize = 8;

// Wipes a buffer that held key material or plain configuration text when it goes.
class TWipedBytes {
public:
    explicit TWipedBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~TWipedBytes() { WipeMemory(bytes_.data(), bytes_.size()); }
    TWipedBytes(const TWipedBytes&) = delete;
    TWipedBytes& operator=(const TWipedBytes&) = delete;
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class TWipedKey {
public:
    ~TWipedKey() { WipeMemory(Key.data(), Key.size()); }
    TCfgKey Key{};
};

// The key as the DES routines take it, wiped when it goes.
struct TKeyWords {
    explicit TKeyWords(const TCfgKey& key) { CfgKeyWords(key, High, Low); }
    ~TKeyWords() {
        WipeMemory(&High, sizeof High);
        WipeMemory(&Low, sizeof Low);
    }
    TKeyWords(const TKeyWords&) = delete;
    TKeyWords& operator=(const TKeyWords&) = delete;
    uint32_t High = 0;
    uint32_t Low = 0;
};

// Set while this thread loads the plain text of a block. The writer never puts a block inside
// another; a file that does would nest a decipher and a load per level, each on a stream of its
// own, until the stack runs out.
thread_local bool insideBlock = false;

uint32_t Load32LittleEndian(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void MasterKeyFromPassword(std::string_view password, TCfgKey& key) {
    DesCheckValue(password.data(), static_cast<uint32_t>(password.size()), key.data());
}

void CfgKeyWords(const TCfgKey& key, uint32_t& keyHigh, uint32_t& keyLow) {
    keyLow = Load32LittleEndian(key.data());
    keyHigh = Load32LittleEndian(key.data() + 4);
}

void TEncryptedCfgBlock::Load(TxStream& stream) {
    if (insideBlock) GlobalFail("TEncryptedCfgBlock.Load: an enciphered block inside an enciphered block");
    stream.DiscardLoaded = true;
    uint32_t length = stream.ReadVarint();
    uint8_t checkBytes[2];
    stream.ReadExact(checkBytes, sizeof checkBytes, "TEncryptedCfgBlock.Load");
    uint16_t check = static_cast<uint16_t>(checkBytes[0] | checkBytes[1] << 8);
    int64_t left = stream.BytesLeft();
    if (left >= 0 && length > left)
        GlobalFail("TEncryptedCfgBlock.Load: %d bytes of cipher text in %d", length, left);
    std::vector<uint8_t> cipher(length);
    if (length > 0) stream.ReadExact(cipher.data(), cipher.size(), "TEncryptedCfgBlock.Load");
    TCfgContainer* target = CfgLoadTarget();
    if (!target) GlobalFail("TEncryptedCfgBlock.Load outside a configuration load");
    // DES works on whole blocks only; the writer never makes anything else.
    if (length % DesBlockSize != 0 || !LoadInto(*target, cipher, check)) stream.StartSeen = false;
}

bool TEncryptedCfgBlock::LoadInto(TCfgContainer& target, const std::vector<uint8_t>& cipher,
                                  uint16_t check) const {
    if (target.HasKey()) return TryKey(target, cipher, target.Key);
    const auto& ask = CfgUi().AskMasterPassword;
    if (!ask)
        GlobalFail("Failed to load config: the file is enciphered and there is no master-password prompt");
    // The 16-bit check word lets one wrong password in 65536 through; such a key fails the inner
    // load and the user is asked again, as for any wrong password.
    for (int refused = 0;; ++refused) {
        TWipedKey given;
        if (!ask(check, refused, given.Key)) throw ECfgLoadCancelled();
        if (DesCheckWord(given.Key.data(), CfgKeySize) != check) continue;
        if (TryKey(target, cipher, given.Key)) {
            target.SetKey(given.Key.data());
            return true;
        }
    }
}

bool TEncryptedCfgBlock::TryKey(TCfgContainer& target, const std::vector<uint8_t>& cipher,
                                const TCfgKey& key) const {
    TWipedBytes plain(cipher);
    Decipher(plain.Bytes().data(), static_cast<uint32_t>(plain.Bytes().size()), key);
    TxCustomMemoryStream inner;
    inner.SetPointer(plain.Bytes().data(), static_cast<int64_t>(plain.Bytes().size()));
    TCfgContainer loaded;
    bool ok = false;
    insideBlock = true;
    try {
        ok = loaded.LoadFrom(inner);
    } catch (const std::runtime_error&) {
        // Text deciphered under a wrong key is garbage: whatever its load raises, it failed.
        ok = false;
    } catch (...) {
        insideBlock = false;
        throw;
    }
    insideBlock = false;
    if (ok) target.TakeSlots(loaded);
    return ok;
}

void TECBEncryptedCfgBlock::Store(TxStream&) const {
    GlobalFail("TECBEncryptedCfgBlock.Store");
}

void TECBEncryptedCfgBlock::Decipher(uint8_t* buf, uint32_t length, const TCfgKey& key) const {
    TKeyWords words(key);
    DesEcb(buf, length, TDesDirection::Decrypt, words.High, words.Low);
}

void TCBCEncryptedCfgBlock::Decipher(uint8_t* buf, uint32_t length, const TCfgKey& key) const {
    TKeyWords words(key);
    DesCbc(buf, length, TDesDirection::Decrypt, words.High, words.Low);
}

void TCBCEncryptedCfgBlock::Store(TxStream& stream) const {
    if (!source_ || !source_->HasKey()) GlobalFail("TCBCEncryptedCfgBlock.Store without a key");
    TWipedMemoryStream inner;
    source_->StorePlain(inner);
    static constexpr uint8_t zeros[DesBlockSize] = {};
    size_t pad = static_cast<size_t>((DesBlockSize - inner.Size() % DesBlockSize) % DesBlockSize);
    inner.WriteExact(zeros, pad, "TCBCEncryptedCfgBlock.Store");
    if (inner.Size() > int64_t(0xFFFFFFFF))
        GlobalFail("TCBCEncryptedCfgBlock.Store: configuration too large");
    uint32_t length = static_cast<uint32_t>(inner.Size());
    TKeyWords words(source_->Key);
    DesCbc(inner.Data(), length, TDesDirection::Encrypt, words.High, words.Low);
    uint16_t check = DesCheckWord(source_->Key.data(), CfgKeySize);
    stream.WriteVarint(length);
    const uint8_t checkBytes[2] = {static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8)};
    stream.WriteExact(checkBytes, sizeof checkBytes, "TCBCEncryptedCfgBlock.Store");
    stream.WriteExact(inner.Data(), length, "TCBCEncryptedCfgBlock.Store");
}
