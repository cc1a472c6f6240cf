// The cost curves of the foundation beside a plain reference doing the same work: each curve is
// run at growing sizes and printed as time per item, the ratio to its reference at the largest
// size and the growth exponent of the total time (1 is linear). Run by scripts/bench foundation;
// "--max N" leaves out the sizes above N items (MB for the streams), "--only TEXT" the curves
// whose name does not hold TEXT. Each curve runs in a process of its own, so that the heap one
// curve leaves behind does not change the memory the next one works in; within a curve ours and
// the reference take turns and each side's median counts.

#include <fcntl.h>
#include <fnmatch.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "config/imports/ImportMerge.h"
#include "config/records/CfgContainer.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgFiles.h"
#include "config/store/CfgStore.h"
#include "core/coll/StringColl.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/HandshakeScanner.h"
#include "core/io/MemStreams.h"
#include "core/text/Masks.h"
#include "core/text/Pcre.h"
#include "core/threads/Ticks.h"
#include "platform/FileIo.h"

namespace {

// Heap bytes in use, for the memory of a record; counted by the replaced operators below.
std::atomic<int64_t> heapInUse{0};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct TCurve {
    std::string Name;
    std::string Unit;
    std::vector<size_t> Sizes;
    // Each returns the seconds of the timed work for n items; preparation is left out.
    std::function<double(size_t)> Ours;
    std::function<double(size_t)> Reference;
    std::string ReferenceName;
    // Sorting curves may grow as n log n.
    bool SortLike = false;
};

size_t maxItems = SIZE_MAX;
std::string onlyCurves;
int failures = 0;

// The medians of a few runs of each, taken in turns, ours first in every other round, so that
// both sides meet the same load of a shared machine.
std::pair<double, double> Medians(const TCurve& curve, size_t n) {
    const int repeats = n >= 1000000 ? 3 : 5;
    std::vector<double> ours, reference;
    for (int i = 0; i < repeats; ++i) {
        if (i % 2 == 0) {
            ours.push_back(curve.Ours(n));
            reference.push_back(curve.Reference(n));
        } else {
            reference.push_back(curve.Reference(n));
            ours.push_back(curve.Ours(n));
        }
    }
    const auto median = [](std::vector<double>& runs) {
        std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
        return runs[runs.size() / 2];
    };
    return {median(ours), median(reference)};
}

std::string PerItem(double seconds, size_t n) {
    const double ns = seconds / double(n) * 1e9;
    char buf[32];
    if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(buf, sizeof buf, "%.2f us", ns / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.1f ns", ns);
    return buf;
}

void Run(const TCurve& curve) {
    std::printf("\n%s (reference: %s)\n", curve.Name.c_str(), curve.ReferenceName.c_str());
    std::printf("  %10s %8s %14s %14s %8s\n", "n", "unit", "ours/unit", "ref/unit", "ratio");
    std::vector<std::pair<size_t, double>> ours, reference;
    double lastRatio = 0;
    for (size_t n : curve.Sizes) {
        if (n > maxItems) continue;
        const auto [t, r] = Medians(curve, n);
        lastRatio = t / r;
        ours.emplace_back(n, t);
        reference.emplace_back(n, r);
        std::printf("  %10zu %8s %14s %14s %8.2f\n", n, curve.Unit.c_str(), PerItem(t, n).c_str(),
                    PerItem(r, n).c_str(), lastRatio);
        std::fflush(stdout);
    }
    if (ours.size() < 2) return;
    const auto growth = [](const std::vector<std::pair<size_t, double>>& runs) {
        const auto [n1, t1] = runs[runs.size() - 2];
        const auto [n2, t2] = runs.back();
        return std::log(t2 / t1) / std::log(double(n2) / double(n1));
    };
    const double exponent = growth(ours);
    const double referenceExponent = growth(reference);
    // Past the caches the reference grows faster than linear too; a curve is held to that.
    const double allowed = std::max(curve.SortLike ? 1.3 : 1.2, referenceExponent + 0.2);
    const bool ok = exponent <= allowed && lastRatio <= 3.0;
    if (!ok) ++failures;
    std::printf("  growth exponent %.2f (reference %.2f), ratio %.2f at the largest size: %s\n", exponent,
                referenceExponent, lastRatio, ok ? "within the goal" : "OUTSIDE THE GOAL");
}

void RunAlone(const TCurve& curve) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        Run(curve);
        std::fflush(stdout);
        ::_exit(failures ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
}

std::vector<std::string> RandomStrings(size_t n, bool sorted) {
    std::mt19937_64 rng{n};
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back("node-" + std::to_string(rng() % 100000000000ULL));
    if (sorted) std::sort(out.begin(), out.end());
    return out;
}

std::vector<TFidoAddress> RandomAddrs(size_t n) {
    std::mt19937 rng{static_cast<uint32_t>(n)};
    std::vector<TFidoAddress> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(
            {int32_t(rng() % 7 + 1), int32_t(rng() % 65536), int32_t(rng() % 65536), int32_t(rng() % 100)});
    return out;
}

// Distinct addresses in a fixed order, for record lists.
TFidoAddress NthAddr(size_t i) {
    return {2, int32_t(5000 + i / 60000), int32_t(i % 60000 / 10), int32_t(i % 10)};
}

std::string AddrList(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i) text += ' ';
        text += FidoAddrStr(NthAddr(i));
    }
    return text;
}

// ---- streams and the configuration save

double WipedStreamWrite(size_t megabytes) {
    std::vector<uint8_t> piece(64, 0x5a);
    const size_t pieces = megabytes * 1024 * 1024 / piece.size();
    auto start = Clock::now();
    {
        TWipedMemoryStream stream;
        for (size_t i = 0; i < pieces; ++i) stream.WriteExact(piece.data(), piece.size(), "bench");
    }
    return Seconds(start);
}

// The least the same work can cost: the pieces copied one after the other into memory kept between
// runs (the stream keeps the wiped mapping of the block it frees for the next one), then wiped. Both
// make the same two passes and meet the same caches; a vector grown afresh each run is held up by
// first-touch faults instead and hides the step from cache to memory that the growth exponent
// allows for.
double PlainWrite(size_t megabytes) {
    static std::vector<uint8_t> block;
    std::vector<uint8_t> piece(64, 0x5a);
    const size_t pieces = megabytes * 1024 * 1024 / piece.size();
    if (block.size() < pieces * piece.size()) block.resize(pieces * piece.size());
    auto start = Clock::now();
    for (size_t i = 0; i < pieces; ++i)
        std::memcpy(block.data() + i * piece.size(), piece.data(), piece.size());
    ::explicit_bzero(block.data(), pieces * piece.size());
    return Seconds(start);
}

std::filesystem::path ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        return std::filesystem::path(templ);
    }();
    return dir;
}

// n each of passwords, dial-up overrides, TCP/IP overrides and encrypted links.
std::unique_ptr<TCfgContainer> LargeConfig(size_t n) {
    auto cfg = std::make_unique<TCfgContainer>();
    cfg->Passwords = std::make_unique<TPasswordColl>();
    cfg->DialupNodeOvrs = std::make_unique<TDialupNodeOvrColl>();
    cfg->IPNodeOvrs = std::make_unique<TIPNodeOvrColl>();
    cfg->EncryptedNodes = std::make_unique<TEncryptedNodeColl>();
    for (size_t i = 0; i < n; ++i) {
        const TFidoAddress addr = NthAddr(i);
        auto pwd = std::make_unique<TPasswordRec>();
        pwd->List->AddAddr(addr);
        pwd->Password = "secret" + std::to_string(i);
        cfg->Passwords->Add(std::move(pwd));
        auto dial = std::make_unique<TNodeOvr>();
        dial->Addr = addr;
        dial->Ovr = "7-095-" + std::to_string(1000000 + i) + ",CM,XA";
        cfg->DialupNodeOvrs->Add(std::move(dial));
        auto ip = std::make_unique<TNodeOvr>();
        ip->Addr = addr;
        ip->Ovr = "node" + std::to_string(i) + ".example.net,IBN,ITN";
        cfg->IPNodeOvrs->Add(std::move(ip));
        auto link = std::make_unique<TEncryptedNodeData>();
        link->Addr = addr;
        link->Key = {1, 2, 3, 4, 5, 6, 7, uint8_t(i)};
        cfg->EncryptedNodes->Add(std::move(link));
    }
    return cfg;
}

// The configuration as the mailer holds it: loaded from its file at the start, then changed.
// (Records made one by one lie wherever the heap had room as the lists grew.)
std::unique_ptr<TCfgContainer> LoadedConfig(size_t n) {
    const std::unique_ptr<TCfgContainer> built = LargeConfig(n);
    TxMemoryStream stream;
    built->Store(stream);
    stream.SetPos(0);
    auto loaded = std::make_unique<TCfgContainer>();
    if (!loaded->LoadFrom(stream)) std::abort();
    return loaded;
}

// One curve side's loaded configuration, made again only when the size changes (the old one goes
// first).
struct TLoadedConfigCache {
    TCfgContainer& For(size_t n) {
        if (madeFor != n) {
            cfg.reset();
            cfg = LoadedConfig(madeFor = n);
        }
        return *cfg;
    }
    size_t madeFor = 0;
    std::unique_ptr<TCfgContainer> cfg;
};

double SaveConfigOnce(size_t n) {
    static TLoadedConfigCache loaded;
    TCfgContainer& cfg = loaded.For(n);
    const std::string path = (ScratchDir() / "config.bin").string();
    auto start = Clock::now();
    TWipedMemoryStream stream;
    cfg.Store(stream);
    std::string error;
    if (!WriteCfgFile(path, stream.Bytes(), error)) std::abort();
    return Seconds(start);
}

double WriteAndSyncOnce(size_t n) {
    static size_t madeFor = 0;
    static std::vector<uint8_t> bytes;
    if (madeFor != n) {
        TxMemoryStream stream;
        LargeConfig(madeFor = n)->Store(stream);
        bytes.assign(stream.Bytes().begin(), stream.Bytes().end());
    }
    const std::string path = (ScratchDir() / "plain.tmp").string();
    auto start = Clock::now();
    // The yardstick is the plain system calls, not the program's file layer.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    return Seconds(start);
}

// ---- sorted inserts

double InsertStrings(size_t n, bool sorted) {
    const std::vector<std::string> input = RandomStrings(n, sorted);
    auto start = Clock::now();
    TStringColl coll;
    for (const std::string& s : input) coll.InsertStr(s);
    if (coll.Count() == 0 || coll.StringAt(0).empty()) std::abort();
    return Seconds(start);
}

double SetOfStrings(size_t n, bool sorted) {
    const std::vector<std::string> input = RandomStrings(n, sorted);
    auto start = Clock::now();
    std::set<std::string> set;
    for (const std::string& s : input) set.insert(s);
    if (set.empty()) std::abort();
    return Seconds(start);
}

double InsertAddrs(size_t n) {
    const std::vector<TFidoAddress> input = RandomAddrs(n);
    auto start = Clock::now();
    TFidoAddrColl coll;
    for (const TFidoAddress& a : input) coll.InsertAddr(a);
    if (coll.Count() == 0 || coll.Addr(0).Zone == 0) std::abort();
    return Seconds(start);
}

double SetOfAddrs(size_t n) {
    const std::vector<TFidoAddress> input = RandomAddrs(n);
    auto start = Clock::now();
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> set;
    for (const TFidoAddress& a : input) set.emplace(a.Zone, a.Net, a.Node, a.Point);
    if (set.empty()) std::abort();
    return Seconds(start);
}

// n look-ups, each followed by an insert when the address is absent, as a cache of found or
// missing nodes is used; the addresses are drawn from n distinct ones, so that about a third of
// the look-ups hit.
std::vector<TFidoAddress> CacheTraffic(size_t n) {
    const std::vector<TFidoAddress> pool = RandomAddrs(n);
    std::mt19937 rng{static_cast<uint32_t>(n + 1)};
    std::vector<TFidoAddress> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(pool[rng() % n]);
    return out;
}

double CacheAddrs(size_t n) {
    const std::vector<TFidoAddress> input = CacheTraffic(n);
    auto start = Clock::now();
    TFidoAddrColl coll;
    size_t hits = 0;
    for (const TFidoAddress& a : input) {
        if (coll.Find(a))
            ++hits;
        else
            coll.InsertAddr(a);
    }
    if (hits == 0 || hits == n) std::abort();
    return Seconds(start);
}

double CacheSetOfAddrs(size_t n) {
    const std::vector<TFidoAddress> input = CacheTraffic(n);
    auto start = Clock::now();
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> set;
    size_t hits = 0;
    for (const TFidoAddress& a : input) {
        const auto key = std::make_tuple(a.Zone, a.Net, a.Node, a.Point);
        if (set.find(key) != set.end())
            ++hits;
        else
            set.insert(key);
    }
    if (hits == 0 || hits == n) std::abort();
    return Seconds(start);
}

// ---- scanners

constexpr size_t ReadSize = 256;

std::string Noise(size_t reads) {
    std::mt19937 rng(7);
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzEMSI_0123456789 \r\n";
    std::string text(reads * ReadSize, ' ');
    for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    return text;
}

double ScanNoise(size_t reads) {
    const std::string noise = Noise(reads);
    auto start = Clock::now();
    THandshakeScanner scanner;
    for (size_t at = 0; at < noise.size(); at += ReadSize) {
        scanner.Append(std::string_view(noise).substr(at, ReadSize));
        if (scanner.Scan() != TEmsiSeqKind::None) std::abort();
    }
    return Seconds(start);
}

double FindInReads(size_t reads) {
    const std::string noise = Noise(reads);
    auto start = Clock::now();
    size_t found = 0;
    for (size_t at = 0; at < noise.size(); at += ReadSize) {
        std::string_view piece = std::string_view(noise).substr(at, ReadSize);
        found += piece.find(EmsiSeqPrefix) != std::string_view::npos;
        found += piece.find(CallerPreamble) != std::string_view::npos;
        found += piece.find(AnswererPreamble) != std::string_view::npos;
    }
    if (found) std::abort();
    return Seconds(start);
}

std::string NumberedText(size_t matches) {
    std::string text;
    for (size_t i = 0; i < matches; ++i) text += "line " + std::to_string(i % 1000000) + " ok ..\r\n";
    return text;
}

double ExecEveryMatch(size_t matches) {
    const std::string text = NumberedText(matches);
    TPcre re("\\d+");
    auto start = Clock::now();
    size_t found = 0;
    for (int at = 1; re.ExecFrom(text, at) > 0; at = re.MatchEnd(0)) ++found;
    if (found != matches) std::abort();
    return Seconds(start);
}

double Pcre2EveryMatch(size_t matches) {
    const std::string text = NumberedText(matches);
    int error;
    PCRE2_SIZE offset;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("\\d+"), 3, 0, &error, &offset, nullptr);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    auto start = Clock::now();
    size_t found = 0;
    for (size_t at = 0; pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0, data,
                                    nullptr) > 0;) {
        at = pcre2_get_ovector_pointer(data)[1];
        ++found;
    }
    const double t = Seconds(start);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    if (found != matches) std::abort();
    return t;
}

// ---- token lists

double ParseAddrs(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    std::string err;
    auto coll = ParseAddrList(text, &err, nullptr, false);
    if (!coll || size_t(coll->Count()) != n) std::abort();
    return Seconds(start);
}

double GetlineParseAddrs(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    std::istringstream in(text);
    std::vector<TFidoAddress> addrs;
    for (std::string token; std::getline(in, token, ' ');)
        if (auto a = ParseFidoAddr(token)) addrs.push_back(*a);
    if (addrs.size() != n) std::abort();
    return Seconds(start);
}

double AddTokens(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    TStringColl coll;
    coll.AddTokens(text, ' ', false);
    if (size_t(coll.Count()) != n) std::abort();
    return Seconds(start);
}

double GetlineTokens(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; std::getline(in, token, ' ');) tokens.push_back(token);
    if (tokens.size() != n) std::abort();
    return Seconds(start);
}

double CheckMaskList(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    if (!CheckAddrMaskList(text, SilentOwner)) std::abort();
    return Seconds(start);
}

double GetlineSplitAddrs(size_t n) {
    const std::string text = AddrList(n);
    auto start = Clock::now();
    std::istringstream in(text);
    size_t good = 0;
    for (std::string token; std::getline(in, token, ' ');) {
        Ta4s parts;
        good += SplitFidoAddr(token, parts, true);
    }
    if (good != n) std::abort();
    return Seconds(start);
}

// ---- look-ups

double PasswordLookups(size_t n) {
    static TLoadedConfigCache loaded;
    TCfgContainer& cfg = loaded.For(n);
    // A change, so that the pass pays for the index too.
    cfg.Passwords->Add(std::make_unique<TPasswordRec>());
    cfg.Passwords->FreeAt(cfg.Passwords->Count() - 1);
    auto start = Clock::now();
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) found += !cfg.Passwords->GetPassword(NthAddr(i)).empty();
    if (found != n) std::abort();
    return Seconds(start);
}

struct AddrHash {
    size_t operator()(const TFidoAddress& a) const {
        return std::hash<uint64_t>()((uint64_t(uint32_t(a.Zone)) << 48) ^ (uint64_t(uint32_t(a.Net)) << 32) ^
                                     (uint64_t(uint32_t(a.Node)) << 16) ^ uint64_t(uint32_t(a.Point)));
    }
};

double HashLookups(size_t n) {
    static TLoadedConfigCache loaded;
    TCfgContainer& cfg = loaded.For(n);
    auto start = Clock::now();
    size_t found = 0;
    {
        // Built and thrown away in the pass, as ours throws its old index away when it rebuilds.
        std::unordered_map<TFidoAddress, const TPasswordRec*, AddrHash> index;
        for (int64_t i = 0; i < cfg.Passwords->Count(); ++i)
            index.emplace(cfg.Passwords->Rec(i)->List->Addr(0), cfg.Passwords->Rec(i));
        for (size_t i = 0; i < n; ++i) {
            auto it = index.find(NthAddr(i));
            found += it != index.end() && !it->second->Password.empty();
        }
    }
    if (found != n) std::abort();
    return Seconds(start);
}

// n records of an import merged into a table of n passwords: every other one is in the table
// with the same password already, the others are new. No record conflicts, so nothing is asked.
TImportRecs ImportOf(size_t n) {
    TImportRecs recs(n);
    for (size_t i = 0; i < n; ++i) {
        recs[i].Addr = i % 2 ? NthAddr(n + i) : NthAddr(i);
        recs[i].Password = i % 2 ? "new" : "secret" + std::to_string(i);
    }
    return recs;
}

// The merge shows no row: it asks no question.
class TNoGrid : public TGridRows {
public:
    int RowCount() const override { return 1; }
    int FixedRows() const override { return 1; }
    void SetRowCount(int) override {}
    std::string CellText(int, int) const override { return {}; }
    void SetCellText(int, int, const std::string&) override {}
    void SelectRow(int) override {}
    void RenumberRows() override {}
    HWND OwnerWindow() const override { return 0; }
};

double ImportMerges(size_t n) {
    static TLoadedConfigCache loaded;
    TPasswordColl& table = *loaded.For(n).Passwords;
    const TImportRecs recs = ImportOf(n);
    TNoGrid grid;
    auto start = Clock::now();
    {
        TPasswordColl added;
        if (!DoImport(recs, added, table, false, true, grid,
                      [](const std::string&, HWND) -> int { std::abort(); }))
            std::abort();
        if (size_t(added.Count()) != n / 2) std::abort();
    }
    return Seconds(start);
}

// The same merge with the table's addresses in a sorted map, built in the pass.
double SortedMapMerges(size_t n) {
    static TLoadedConfigCache loaded;
    TPasswordColl& table = *loaded.For(n).Passwords;
    const TImportRecs recs = ImportOf(n);
    struct Order {
        bool operator()(const TFidoAddress& a, const TFidoAddress& b) const {
            return CompareFidoAddr(a, b) < 0;
        }
    };
    auto start = Clock::now();
    {
        std::map<TFidoAddress, const TPasswordRec*, Order> index;
        for (int64_t i = 0; i < table.Count(); ++i) {
            const TFidoAddrColl& list = *table.Rec(i)->List;
            for (int64_t a = 0; a < list.Count(); ++a) index.emplace(list.Addr(a), table.Rec(i));
        }
        std::vector<std::unique_ptr<TPasswordRec>> added;
        for (const TImportRec& rec : recs) {
            auto found = index.find(rec.Addr);
            if (found != index.end() && found->second->Password == rec.Password) continue;
            auto item = std::make_unique<TPasswordRec>();
            item->List->AddAddr(rec.Addr);
            item->Password = rec.Password;
            added.push_back(std::move(item));
        }
        if (added.size() != n / 2) std::abort();
    }
    return Seconds(start);
}

constexpr size_t MaskPool = 2000;

std::string MaskOf(size_t i) {
    return "file" + std::to_string(i % MaskPool) + "*.p?t";
}
std::string NameOf(size_t i) {
    return "FILE" + std::to_string(i % MaskPool) + "abc.PKT";
}

double WildcardMatches(size_t n) {
    std::vector<std::string> masks, names;
    for (size_t i = 0; i < MaskPool; ++i) masks.push_back(MaskOf(i)), names.push_back(NameOf(i));
    auto start = Clock::now();
    size_t hits = 0;
    for (size_t i = 0; i < n; ++i) hits += MatchWildcard(names[i % MaskPool], masks[i % MaskPool]);
    if (hits != n) std::abort();
    return Seconds(start);
}

double FnmatchMatches(size_t n) {
    std::vector<std::string> masks, names;
    for (size_t i = 0; i < MaskPool; ++i) masks.push_back(MaskOf(i)), names.push_back(NameOf(i));
    auto start = Clock::now();
    size_t hits = 0;
    for (size_t i = 0; i < n; ++i)
        hits += fnmatch(masks[i % MaskPool].c_str(), names[i % MaskPool].c_str(), FNM_CASEFOLD) == 0;
    if (hits != n) std::abort();
    return Seconds(start);
}

// ---- the end of the tick thread

// "Main Timer" started and stopped again, a random part of a tick apart: the stop waits for the
// thread, which sleeps in 50 ms steps.
void TickThreadStops() {
    constexpr int rounds = 30;
    std::mt19937 rng(11);
    std::vector<double> stops;
    for (int i = 0; i < rounds; ++i) {
        StartTickThread();
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50000));
        const auto start = Clock::now();
        StopTickThread();
        stops.push_back(Seconds(start));
    }
    std::sort(stops.begin(), stops.end());
    const double median = stops[stops.size() / 2];
    const double worst = stops.back();
    const bool ok = worst < 0.1;
    std::printf("\nMain Timer stop (%d rounds)\n", rounds);
    std::printf("  median %.2f ms, worst %.2f ms: %s\n", median * 1e3, worst * 1e3,
                ok ? "within the goal" : "OUTSIDE THE GOAL");
    if (!ok) ++failures;
}

// ---- memory of a record

void RecordMemory() {
    constexpr size_t n = 10000;
    int64_t before = heapInUse;
    auto built = LargeConfig(n)->Passwords.release();
    const double builtBytes = double(heapInUse - before) / n;
    TxMemoryStream stream;
    built->Store(stream);
    delete built;
    stream.SetPos(0);
    before = heapInUse;
    TPasswordColl loaded;
    loaded.Load(stream);
    const double loadedBytes = double(heapInUse - before) / n;
    std::printf("\npassword record memory (one address, %zu records)\n", n);
    std::printf("  built in memory %.0f B, loaded from a stream %.0f B, ratio %.2f: %s\n", builtBytes,
                loadedBytes, loadedBytes / builtBytes,
                loadedBytes <= 1.25 * builtBytes ? "within the goal" : "OUTSIDE THE GOAL");
    if (loadedBytes > 1.25 * builtBytes) ++failures;
}

} // namespace

// Not inlined: GCC, seeing the malloc and the free inside a container's code, takes them for a
// mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heapInUse += int64_t(malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    heapInUse -= int64_t(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--max")
            maxItems = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::string_view(argv[i]) == "--only")
            onlyCurves = argv[i + 1];
    // The heap keeps what is freed, so that the repeated runs of a curve, ours and the reference
    // alike, measure the work and not the first touch of pages the allocator gave back (on a
    // virtual machine a first touch can cost tens of microseconds a page).
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    RegisterCfgClasses();
    const std::vector<size_t> items = {1000, 10000, 100000};
    const std::vector<TCurve> curves = {
        {"wiped memory stream, 64-byte writes",
         "MB",
         {1, 10, 32},
         WipedStreamWrite,
         PlainWrite,
         "copied into kept memory, then wiped"},
        {"config.bin save, n each of passwords, both override lists and links",
         "record",
         {1000, 10000, 40000, 100000},
         SaveConfigOnce,
         WriteAndSyncOnce,
         "one write and fsync of the same bytes"},
        {"sorted insert, strings out of order", "item", items,
         [](size_t n) { return InsertStrings(n, false); }, [](size_t n) { return SetOfStrings(n, false); },
         "std::set", true},
        {"sorted insert, strings in order", "item", items, [](size_t n) { return InsertStrings(n, true); },
         [](size_t n) { return SetOfStrings(n, true); }, "std::set", true},
        {"sorted insert, addresses out of order", "item", items, InsertAddrs, SetOfAddrs, "std::set", true},
        {"sorted cache, look-up then insert when absent, interleaved",
         "look-up",
         {1000, 10000, 100000, 1000000},
         CacheAddrs,
         CacheSetOfAddrs,
         "std::set find, insert",
         true},
        {"handshake scanner, noise in 256-byte reads", "read", items, ScanNoise, FindInReads,
         "find in every read"},
        {"TPcre::ExecFrom, every match of a buffer", "match", items, ExecEveryMatch, Pcre2EveryMatch,
         "pcre2_match loop"},
        {"ParseAddrList", "address", items, ParseAddrs, GetlineParseAddrs, "getline loop and ParseFidoAddr"},
        {"TStringColl::AddTokens", "token", items, AddTokens, GetlineTokens, "getline loop"},
        {"CheckAddrMaskList", "mask", items, CheckMaskList, GetlineSplitAddrs,
         "getline loop and SplitFidoAddr"},
        {"password look-up, a pass over every node", "node", items, PasswordLookups, HashLookups,
         "hash map, built in the pass"},
        {"import merge of n passwords into a table of n", "record", items, ImportMerges, SortedMapMerges,
         "sorted map of the table, built in the pass", true},
        {"MatchWildcard over 2000 masks", "match", items, WildcardMatches, FnmatchMatches, "fnmatch"},
    };
    ScratchDir();
    for (const TCurve& curve : curves)
        if (curve.Name.find(onlyCurves) != std::string::npos) RunAlone(curve);
    if (onlyCurves.empty()) RecordMemory();
    if (onlyCurves.empty() || std::string_view("Main Timer stop").find(onlyCurves) != std::string_view::npos)
        TickThreadStops();
    std::filesystem::remove_all(ScratchDir());
    std::printf("\n%s\n",
                failures ? "Some curves are outside their goal." : "Every curve is within its goal.");
    return failures ? 1 : 0;
}
