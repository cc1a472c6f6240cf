#pragma once
// The reader of the text configurations behind ImportAlienCfg: the files read so far, the
// include depth, the T-Mail substitution node being gathered, and one parser per kind.
#ifndef KELVO_ALIEN_CFG_INTERNAL
#error "AlienCfgReader.h is internal to the configuration import"
#endif

#include <set>
#include <string>
#include <vector>

#include "config/imports/ImportRecs.h"
#include "core/coll/StringColl.h"

using TCfgWords = std::vector<std::string>;

struct TNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareStrings(a, b, true) < 0;
    }
};

class TAlienCfgReader {
public:
    TAlienCfgReader(TImportRecs& recs, TImportDefaultAddr& def) : recs_(recs), def_(def) {}

    void ReadFile(const std::string& fileName, TImportKind kind);

private:
    struct TSubstLine {
        std::string Phone;
        std::string Time;
        std::string Flags;
    };
    struct TSubstNode {
        TFidoAddress Addr;
        std::string Password;
        std::vector<TSubstLine> Lines;
    };

    void ParseLine(const TCfgWords& words, TImportKind kind, const std::string& fileName);
    // A file named in a statement of includer: a relative name is taken from includer's directory.
    void ReadNamed(const std::string& name, const std::string& includer, TImportKind kind);
    void SetDefaultAddr(const std::string& text);

    void BinkD(const TCfgWords& words, const std::string& fileName);
    void BinkdNode(const TFidoAddress& addr, const TCfgWords& words);
    void BinkPlus(const TCfgWords& words, const std::string& fileName);
    void BinkPlusOverride(const TCfgWords& words, bool hidden);
    void TMail(const TCfgWords& words, const std::string& fileName);
    void TMailSubst(const TCfgWords& words);
    void TMailSecurity(const TCfgWords& words);
    void FlushSubst();
    void Xenia(const TCfgWords& words, const std::string& fileName);

    void Add(const TFidoAddress& addr, std::string dialup, std::string ip, std::string password);
    // Logs why (part of) the line being read is not imported, with its file and line number;
    // never the line itself, which may hold a password.
    void Skip(const std::string& why) const;

    TImportRecs& recs_;
    TImportDefaultAddr& def_;
    std::set<std::string, TNoCaseLess> read_;
    int depth_ = 0;
    // "file:line" of the line being read.
    std::string where_;
    bool substOpen_ = false;
    TSubstNode subst_;
};
