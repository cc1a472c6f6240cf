/*
 * Tests the enciphered config.bin, in which a starter and a terminator enclose one DES block that
 * holds the complete plain form. The fixture saves a configuration under a known key and keeps the
 * plain and the enciphered bytes. The tests take the file apart, decipher it by a second route, or
 * load it again with scripted answers to the key prompt. The prompt must be set before the reload,
 * because the key is asked for during loading. BlockFile builds files that a normal save does not
 * produce.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "config/store/CfgCipher.h"
#include "config/store/CfgDump.h"
#include "core/crypto/Des.h"
#include "core/crypto/DesCheckValue.h"
#include "core/io/StreamClassIds.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/ChildProcess.h"

namespace {

struct TRawRecord {
    uint32_t Id = 0;
    std::vector<uint8_t> Body;
};

// Splits a stream into records without using the loader under test. A record is a varint id, the
// same id XOR 0x33, a four-byte little-endian length and the body. A starter with id 12 therefore
// reads 12, 63, 0, 0, 0, 0.
std::vector<TRawRecord> RawRecords(const std::vector<uint8_t>& bytes) {
    TxCustomMemoryStream s;
    s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    std::vector<TRawRecord> recs;
    while (s.Position() < s.Size()) {
        TRawRecord r;
        r.Id = s.ReadVarint();
        EXPECT_EQ(s.ReadVarint(), r.Id ^ 0x33);
        r.Body.resize(s.ReadUInt32LE("test"));
        if (!r.Body.empty()) s.ReadExact(r.Body.data(), r.Body.size(), "test");
        recs.push_back(std::move(r));
    }
    return recs;
}

struct TBlock {
    uint32_t Length = 0;
    uint16_t Check = 0;
    std::vector<uint8_t> Cipher;
};

// Reads the body of an enciphered block: a varint length, the two-byte check word and that many
// bytes of cipher text.
TBlock ParseBlock(const std::vector<uint8_t>& body) {
    TxCustomMemoryStream s;
    s.SetPointer(body.data(), static_cast<int64_t>(body.size()));
    TBlock b;
    b.Length = s.ReadVarint();
    b.Check = static_cast<uint16_t>(s.ReadByte() | s.ReadByte() << 8);
    b.Cipher.resize(b.Length);
    if (b.Length) s.ReadExact(b.Cipher.data(), b.Cipher.size(), "test");
    // Nothing may follow the cipher text, so the length in the block and the length of the record
    // have to agree.
    EXPECT_EQ(s.Position(), s.Size());
    return b;
}

// Writes two hex digits per byte, high half first, which is the form the openssl option -K takes.
std::string KeyHex(const TCfgKey& key) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : key) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Looks through the PATH directories in order and returns the first match that may be executed. An
// unset PATH or no match gives an empty string, on which the caller skips its test.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A key other than key whose check word is the same: the 16-bit check lets such keys through.
TCfgKey KeyWithSameCheck(const TCfgKey& key) {
    uint16_t check = DesCheckWord(key.data(), CfgKeySize);
    TCfgKey other{};
    // Counts through keys whose first four bytes hold n and whose other bytes are zero. The check
    // word has only 65536 values, so a match can be expected soon; the loop has no other way out.
    for (uint32_t n = 1;; ++n) {
        std::memcpy(other.data(), &n, sizeof n);
        if (other != key && DesCheckWord(other.data(), CfgKeySize) == check) return other;
    }
}

// SetUp depends on its order. Loading comes first to create the configuration, the key must be set
// before the save for the file to be enciphered, and Plain is taken after the password is added,
// so that it equals what the block contains. The tests use Plain and File as their reference.
class CipherTest : public CfgTest {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(LoadConfig());
        MasterKeyFromPassword("Santa's secret", Key);
        Cfg().SetKey(Key.data());
        Cfg().Passwords->Add(MakePassword());
        Plain = PlainForm(Cfg());
        ASSERT_TRUE(SaveConfig());
        File = ReadBytes(ConfigFile());
    }

    static std::unique_ptr<TPasswordRec> MakePassword() {
        auto rec = std::make_unique<TPasswordRec>();
        rec->List->AddAddr({2, 5020, 1, 0});
        rec->Password = "node password";
        return rec;
    }

    // The prompt answers these keys in turn and records what it was told.
    void Prompt(std::vector<std::optional<TCfgKey>> answers) {
        // The callback owns its list of answers and removes each one it gives, hence the mutable
        // lambda. An empty optional or a used-up list acts as a cancelled prompt.
        SetCfgUi(
            {.AskMasterPassword =
                 [this, answers = std::move(answers)](uint16_t check, int refused, TCfgKey& key) mutable {
                     Asked.push_back({check, refused});
                     if (answers.empty() || !answers.front()) return false;
                     key = *answers.front();
                     answers.erase(answers.begin());
                     return true;
                 },
             .RunStartWizard = {}});
    }

    TCfgKey Key{};
    std::vector<uint8_t> Plain;
    std::vector<uint8_t> File;
    // One entry per prompt: the check word from the file and the number of keys refused so far.
    std::vector<std::pair<uint16_t, int>> Asked;
};

TEST_F(CipherTest, TheEncipheredFileHoldsThreeRecordsAndACbcBlock) {
    std::vector<TRawRecord> recs = RawRecords(File);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].Id, uint32_t(StreamClassId::Starter));
    EXPECT_EQ(recs[1].Id, uint32_t(StreamClassId::CBCEncryptedCfgBlock));
    EXPECT_EQ(recs[2].Id, uint32_t(StreamClassId::Terminator));
    TBlock block = ParseBlock(recs[1].Body);
    EXPECT_EQ(block.Length % 8, 0u);
    EXPECT_EQ(block.Check, DesCheckWord(Key.data(), CfgKeySize));

    std::vector<uint8_t> padded = Plain;
    // Rounds up to whole DES blocks of 8 bytes and fills with zeros: 13 bytes give (13 + 7) / 8 *
    // 8 = 16, while 16 stay 16.
    padded.resize((Plain.size() + 7) / 8 * 8, 0);
    ASSERT_EQ(block.Length, padded.size());
    std::vector<uint8_t> plain = block.Cipher;
    uint32_t high, low;
    CfgKeyWords(Key, high, low);
    // DesCbc works in place, which is why it is given a copy of the cipher text.
    DesCbc(plain.data(), block.Length, TDesDirection::Decrypt, high, low);
    EXPECT_EQ(plain, padded);
    const std::string password = "node password";
    EXPECT_EQ(std::search(File.begin(), File.end(), password.begin(), password.end()), File.end())
        << "no password in the clear";
}

// Has an independent program decipher the block, so an error made alike in both directions of the
// DES code would show. The initial vector is zero, and -nopad is needed because the padding is
// plain zeros, which openssl would reject. Single DES sits in the legacy provider, and naming that
// one means the default provider must be named too.
TEST_F(CipherTest, OpensslDecipherGivesThePlainStream) {
    std::string openssl = FindProgram("openssl");
    if (openssl.empty()) GTEST_SKIP() << "openssl is not installed";
    TBlock block = ParseBlock(RawRecords(File)[1].Body);
    std::string in = Temp / "cipher.bin", out = Temp / "plain.bin";
    WriteBytes(in, block.Cipher);
    ChildProcess child({openssl, "enc", "-d", "-des-cbc", "-nopad", "-iv", "0000000000000000", "-K",
                        KeyHex(Key), "-provider", "legacy", "-provider", "default", "-in", in, "-out", out});
    std::optional<int> code = child.WaitExit();
    ASSERT_TRUE(code);
    if (*code != 0) GTEST_SKIP() << "openssl has no legacy provider for single DES";
    std::vector<uint8_t> plain = ReadBytes(out);
    ASSERT_GE(plain.size(), 6u);
    const std::vector<uint8_t> starter = {12, 12 ^ 0x33, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(starter.begin(), starter.end(), plain.begin()));
    // Compares only as many bytes as Plain has, which leaves out the zero padding at the end.
    EXPECT_TRUE(std::equal(Plain.begin(), Plain.end(), plain.begin()));
}

TEST_F(CipherTest, TheRightKeyLoadsAndKeepsTheKey) {
    Prompt({Key});
    Reload();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].first, DesCheckWord(Key.data(), CfgKeySize));
    EXPECT_EQ(Cfg().Key, Key);
    EXPECT_EQ(PlainForm(Cfg()), Plain);
    std::string dump = DumpConfig(Cfg());
    EXPECT_NE(dump.find("master key: set"), std::string::npos);
    EXPECT_NE(dump.find("password=set"), std::string::npos);
    EXPECT_EQ(dump.find("node password"), std::string::npos);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ReadBytes(ConfigFile()), File) << "same key, same contents, same cipher text";
}

// The first key has the right check word but deciphers to nonsense, so only the failed load
// exposes it. The prompt then comes again with a refused count of 1, and the second key opens the
// file.
TEST_F(CipherTest, AKeyThatPassesTheCheckWordButFailsIsAskedAgain) {
    Prompt({KeyWithSameCheck(Key), Key});
    Reload();
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[0].second, 0);
    EXPECT_EQ(Asked[1].second, 1);
    EXPECT_EQ(Cfg().Key, Key);
    EXPECT_EQ(ReadBytes(ConfigFile()), File);
}

// Cancelling is the user's choice and not an error, so LoadConfig returns false here instead of
// throwing.
TEST_F(CipherTest, ACancelledPromptLeavesTheFileAlone) {
    Prompt({std::nullopt});
    DoneConfig();
    Init();
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(ReadBytes(ConfigFile()), File);
}

// With no prompt callback there is no way to get a key, so the load throws, and its message has to
// say that the file is enciphered.
TEST_F(CipherTest, WithoutAPromptTheLoadFailsClearly) {
    SetCfgUi({});
    DoneConfig();
    Init();
    try {
        (void)LoadConfig();
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_NE(std::string(e.what()).find("enciphered"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(ConfigFile()), File);
}

// Builds config.bin with an enciphered block of the given class around a cipher text.
std::vector<uint8_t> BlockFile(int32_t blockId, const std::vector<uint8_t>& cipher, uint16_t check) {
    TxMemoryStream s;
    s.WriteObject(TStarter());
    s.WriteVarint(static_cast<uint32_t>(blockId));
    s.WriteVarint(static_cast<uint32_t>(blockId) ^ 0x33);
    // The record length is not known until the body is written. Four bytes are reserved here and
    // filled in afterwards, and the subtraction of 4 leaves the length field itself out of the
    // count.
    int64_t lengthAt = s.GetPos();
    s.WriteUInt32LE(0, "test");
    s.WriteVarint(static_cast<uint32_t>(cipher.size()));
    s.WriteByte(static_cast<uint8_t>(check));
    s.WriteByte(static_cast<uint8_t>(check >> 8));
    s.WriteExact(cipher.data(), cipher.size(), "test");
    int64_t end = s.GetPos();
    s.SetPos(lengthAt);
    s.WriteUInt32LE(static_cast<uint32_t>(end - lengthAt - 4), "test");
    // Back to the end, or the terminator would overwrite the start of the body.
    s.SetPos(end);
    s.WriteObject(TTerminator());
    return {s.Bytes().begin(), s.Bytes().end()};
}

// The same plain form and key must give the same CBC bytes, so after the save the file equals the
// one from SetUp, whichever block kind it was loaded from.
TEST_F(CipherTest, AnOldEcbBlockLoadsAndIsWrittenBackAsCbc) {
    std::vector<uint8_t> cipher = Plain;
    cipher.resize((cipher.size() + 7) / 8 * 8, 0);
    uint32_t high, low;
    CfgKeyWords(Key, high, low);
    DesEcb(cipher.data(), static_cast<uint32_t>(cipher.size()), TDesDirection::Encrypt, high, low);
    WriteBytes(ConfigFile(), BlockFile(StreamClassId::ECBEncryptedCfgBlock, cipher, Cfg().KeyCheck));
    Prompt({Key});
    Reload();
    EXPECT_EQ(PlainForm(Cfg()), Plain);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ReadBytes(ConfigFile()), File);
}

// The whole enciphered file becomes the content of a second block under the same key. The right
// key is offered twice and refused each time, and the third prompt is cancelled, so the load ends
// with false after three questions.
TEST_F(CipherTest, AnEncipheredBlockInsideAnotherDoesNotOpenTheFile) {
    // Nested blocks once deciphered and loaded level by level until the stack ran out.
    std::vector<uint8_t> cipher = File;
    cipher.resize((cipher.size() + 7) / 8 * 8, 0);
    uint32_t high, low;
    CfgKeyWords(Key, high, low);
    DesCbc(cipher.data(), static_cast<uint32_t>(cipher.size()), TDesDirection::Encrypt, high, low);
    WriteBytes(ConfigFile(), BlockFile(StreamClassId::CBCEncryptedCfgBlock, cipher, Cfg().KeyCheck));
    Prompt({Key, Key, std::nullopt});
    DoneConfig();
    Init();
    EXPECT_FALSE(LoadConfig());
    ASSERT_EQ(Asked.size(), 3u);
    EXPECT_EQ(Asked[1].second, 1) << "the right key did not open it";
}

// One byte less leaves a length that is not a multiple of 8. The load must fail on that before
// asking for a key, since no key could help, so the prompt is not reached.
TEST_F(CipherTest, ABlockOfPartialDesBlocksFailsTheLoad) {
    TBlock block = ParseBlock(RawRecords(File)[1].Body);
    block.Cipher.pop_back();
    WriteBytes(ConfigFile(), BlockFile(StreamClassId::CBCEncryptedCfgBlock, block.Cipher, block.Check));
    Prompt({Key});
    DoneConfig();
    Init();
    EXPECT_THROW((void)LoadConfig(), EGlobalFailure);
    EXPECT_TRUE(Asked.empty());
}

} // namespace
