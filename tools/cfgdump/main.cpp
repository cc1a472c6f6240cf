// Prints what a config.bin, altcfg.bin or history.bin holds, record by record (the kind is told
// by the file name, or by --config, --alt, --history), or creates a config.bin holding the
// defaults (--create). An enciphered file asks for the master password on standard input.
// Secrets are never printed.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "config/records/AltRecs.h"
#include "config/records/OldRecs.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgDump.h"
#include "config/store/CfgFiles.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/WipeMemory.h"
#include "core/crypto/DesCheckValue.h"
#include "core/io/MemStreams.h"
#include "core/text/GlobalFail.h"
#include "platform/FileOpen.h"
#include "platform/Terminal.h"

namespace {

enum class TFileKind { Config, Alt, History };

// Returns true only when the key made from the typed password gives the expected check word. The
// key is filled before that comparison, so after a false result it may hold a wrong key and must
// not be used. A refused count above zero means an earlier answer failed, which is told before
// asking again.
bool AskPassword(uint16_t check, int refused, TCfgKey& key) {
    if (refused > 0) std::cerr << "The password does not open the file.\n";
    std::cerr << "Master password: " << std::flush;
    std::string password;
    bool got = plat::ReadSecretLine(password);
    if (got) MasterKeyFromPassword(password, key);
    // The wipe stands before both returns, so the typed text is cleared whether or not the read
    // succeeded.
    WipeMemory(password.data(), password.size());
    if (!got) return false;
    // The word has only 16 bits, so a wrong password can match by chance; a match is no proof that
    // the file will open.
    if (DesCheckWord(key.data(), CfgKeySize) == check) return true;
    std::cerr << "Wrong password.\n";
    return false;
}

int Usage() {
    std::cerr << "usage: kelvo_cfgdump [--config | --alt | --history] FILE\n"
                 "       kelvo_cfgdump --create CONFIG.BIN\n";
    // Wrong usage ends with 2, while files that can't be read or written end with 1, so scripts
    // can tell them apart.
    return 2;
}

// Only '/' separates directories and only A to Z are lowered: "/srv/AltCfg.BIN" gives
// "altcfg.bin". A path without a slash is taken whole.
std::string LowerBaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The whole name has to match, so a renamed copy such as "history.old" is read as a config unless
// an option names its kind.
TFileKind KindOfName(std::string_view path) {
    std::string name = LowerBaseName(path);
    if (name == "altcfg.bin") return TFileKind::Alt;
    if (name == "history.bin") return TFileKind::History;
    return TFileKind::Config;
}

std::string Dump(TFileKind kind, TxCustomMemoryStream& stream) {
    switch (kind) {
    case TFileKind::Alt: {
        TAltCfgContainer alt;
        if (!alt.LoadFrom(stream)) GlobalFail("Failed to load altconfig");
        std::string text;
        // The visitor gets a pointer to each slot member in turn; empty slots are skipped and add
        // no text.
        TAltCfgContainer::ForEachSlotMember([&](auto member) {
            if (alt.*member) text += DumpRecord(*(alt.*member));
        });
        return text;
    }
    case TFileKind::History: {
        std::unique_ptr<TAdvObject> history = stream.ReadObject();
        // The next line dereferences the list, so this relies on GlobalFail not returning.
        if (!history) GlobalFail("history.bin holds no list");
        return DumpRecord(*history);
    }
    case TFileKind::Config:
        break;
    }
    TCfgContainer cfg;
    if (!cfg.LoadFrom(stream)) GlobalFail("Failed to load config");
    return DumpConfig(cfg);
}

int DumpFile(TFileKind kind, const std::string& path) {
    TCfgFile file = ReadCfgFile(path);
    if (file.Status == TCfgFileStatus::Missing) {
        std::cerr << path << ": no such file\n";
        return 1;
    }
    if (file.Status == TCfgFileStatus::Failed) {
        std::cerr << file.Error << "\n";
        return 1;
    }
    TxCustomMemoryStream stream;
    // The stream is pointed at the bytes held by file, which stays in scope until the dump is
    // done.
    stream.SetPointer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
    // The text is built whole before any of it is written, so a load that fails partway leaves
    // standard output empty.
    std::cout << Dump(kind, stream);
    return 0;
}

// A configuration as the first start makes it without the wizard, stored unenciphered.
int CreateDefault(const std::string& path) {
    if (plat::PathExists(path)) {
        std::cerr << path << ": exists already, left as it is\n";
        return 1;
    }
    TCfgContainer cfg;
    // This runs before the store so that whatever it sets in the new container reaches the file.
    AfterLoad(cfg);
    TxMemoryStream stream;
    cfg.StorePlain(stream);
    std::string error;
    if (!WriteCfgFile(path, stream.Bytes(), error)) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Usage();
    std::string_view option = argc == 3 ? argv[1] : "";
    // The file is the last argument in both forms, with or without an option before it.
    std::string path = argv[argc - 1];
    RegisterCfgClasses();
    RegisterAltCfgClasses();
    // The class registrations and the password prompt are in place before any file is opened,
    // whichever kind is asked for.
    SetCfgUi({.AskMasterPassword = AskPassword, .RunStartWizard = {}});
    try {
        if (option == "--create") return CreateDefault(path);
        if (option == "--config") return DumpFile(TFileKind::Config, path);
        if (option == "--alt") return DumpFile(TFileKind::Alt, path);
        if (option == "--history") return DumpFile(TFileKind::History, path);
        // An option that matched nothing above is an error; with no option given, the file name
        // decides the kind.
        if (!option.empty()) return Usage();
        return DumpFile(KindOfName(path), path);
    } catch (const ECfgLoadCancelled&) {
        std::cerr << "No master password given\n";
        return 1;
    } catch (const EGlobalFailure& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
