// Prints what a config.bin holds, record by record. An enciphered file asks for the master
// password on standard input. Secrets are never printed.

#include <cstdio>
#include <iostream>
#include <string>

#include "config/CfgCipher.h"
#include "config/CfgDump.h"
#include "config/CfgFiles.h"
#include "config/CfgStore.h"
#include "config/CfgUi.h"
#include "config/OldRecs.h"
#include "core/DesCheckValue.h"
#include "core/GlobalFail.h"
#include "core/MemStreams.h"
#include "core/WipeMemory.h"
#include "platform/Terminal.h"

namespace {

bool AskPassword(uint16_t check, int refused, TCfgKey& key) {
    if (refused > 0) std::cerr << "The password does not open the file.\n";
    std::cerr << "Master password: " << std::flush;
    std::string password;
    bool got = plat::ReadSecretLine(password);
    if (got) MasterKeyFromPassword(password, key);
    WipeMemory(password.data(), password.size());
    if (!got) return false;
    if (DesCheckWord(key.data(), CfgKeySize) == check) return true;
    std::cerr << "Wrong password.\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kelvo_cfgdump CONFIG.BIN\n";
        return 2;
    }
    RegisterCfgClasses();
    SetCfgUi({.AskMasterPassword = AskPassword, .RunStartWizard = {}});
    TCfgFile file = ReadCfgFile(argv[1]);
    if (file.Status == TCfgFileStatus::Missing) {
        std::cerr << argv[1] << ": no such file\n";
        return 1;
    }
    if (file.Status == TCfgFileStatus::Failed) {
        std::cerr << file.Error << "\n";
        return 1;
    }
    try {
        TxCustomMemoryStream stream;
        stream.SetPointer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
        TCfgContainer cfg;
        if (!cfg.LoadFrom(stream)) {
            std::cerr << "Failed to load config\n";
            return 1;
        }
        std::cout << DumpConfig(cfg);
    } catch (const ECfgLoadCancelled&) {
        std::cerr << "No master password given\n";
        return 1;
    } catch (const EGlobalFailure& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
