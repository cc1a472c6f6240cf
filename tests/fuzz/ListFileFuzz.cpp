// The run-time password and nodes lists are text that other programs write: any text imports
// without a crash or a hang, INCLUDE of the file itself reads it once, and whatever is imported is
// what a later look-up accepts: password records with addresses, overrides that parse.
//
// Input: the list file's text, read once as the passwords file and once as the dial-up nodes file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/imports/ImportLog.h"
#include "config/imports/ImportedPasswords.h"
#include "config/imports/ListImport.h"
#include "config/records/CfgContainer.h"
#include "core/ftn/xFido.h"
#include "tests/fuzz/CfgFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        InitScratchConfig();
        SetImportLog([](std::string_view) {});
        Cfg().Passwords = std::make_unique<TPasswordColl>();
        Cfg().Passwords->AuxFile = "list.txt";
        return true;
    }();
    (void)ready;
    const std::string file = (ScratchDir() / "list.txt").string();
    WriteScratchFile(file, data, size);

    ImportPasswordList();
    std::unique_ptr<TPasswordColl> passwords = ImportedPasswords().Exchange(nullptr);
    FuzzCheck(passwords != nullptr, "an existing file gives a list");
    for (int64_t i = 0; i < passwords->Count(); ++i)
        FuzzCheck(passwords->Rec(i)->List->Count() > 0, "a password record holds an address");

    TDialupNodeOvrColl overrides;
    FuzzCheck(ImportNodeOverrides(overrides, file, true), "an existing file is read");
    for (int64_t i = 0; i < overrides.Count(); ++i) {
        std::string badWay, errText;
        FuzzCheck(CheckOverride(overrides.Rec(i)->Ovr, true, &badWay, &errText),
                  "an imported override parses");
    }
    return 0;
}
