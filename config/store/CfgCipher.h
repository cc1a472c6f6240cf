#pragma once
// The enciphered form of config.bin: the whole plain stream, padded with zero bytes to whole DES
// blocks, enciphered under the master key. The scheme (key from an unsalted MD5 of the password,
// single DES, zero initialisation vector, a 16-bit check word in the clear) is fixed by the file
// format. Key material never leaves memory except as cipher text and is wiped after use.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "config/records/CfgContainer.h"
#include "core/crypto/xDES.h"
#include "core/io/xIo.h"

// Raised through the load when the user gives up at the master-password prompt.
class ECfgLoadCancelled : public std::runtime_error {
public:
    ECfgLoadCancelled() : std::runtime_error("The master password was not given") {}
};

// The master key of a password: DesCheckValue of its characters.
void MasterKeyFromPassword(std::string_view password, TCfgKey& key);

// Body: the cipher text length N as varint, the key's check word (16 bits little-endian), N bytes
// of cipher text. Its load deciphers the block and runs the load loop over the plain text into the
// container being loaded; a failure marks the outer stream invalid.
class TEncryptedCfgBlock : public TAdvObject {
public:
    void Load(TxStream& stream) override;

protected:
    virtual void Decipher(uint8_t* buf, uint32_t length, const TCfgKey& key) const = 0;

private:
    [[nodiscard]] bool TryKey(TCfgContainer& target, const std::vector<uint8_t>& cipher,
                              const TCfgKey& key) const;
    [[nodiscard]] bool LoadInto(TCfgContainer& target, const std::vector<uint8_t>& cipher,
                                uint16_t check) const;
};

// The old form, read only: the next save writes a CBC block.
class TECBEncryptedCfgBlock : public TEncryptedCfgBlock {
public:
    void Store(TxStream& stream) const override;

protected:
    void Decipher(uint8_t* buf, uint32_t length, const TCfgKey& key) const override;
};

class TCBCEncryptedCfgBlock : public TEncryptedCfgBlock {
public:
    TCBCEncryptedCfgBlock() = default;
    // The block that stores source under source's key.
    explicit TCBCEncryptedCfgBlock(const TCfgContainer* source) : source_(source) {}

    void Store(TxStream& stream) const override;

protected:
    void Decipher(uint8_t* buf, uint32_t length, const TCfgKey& key) const override;

private:
    const TCfgContainer* source_ = nullptr;
};

// The key as the two words of the DES routines.
void CfgKeyWords(const TCfgKey& key, uint32_t& keyHigh, uint32_t& keyLow);
