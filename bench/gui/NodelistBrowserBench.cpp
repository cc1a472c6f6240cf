// The nodelist browser on a large compiled nodelist, offscreen: the time to the first painted
// tree (zones only), and the time to open the net with the most nodes, beside the time that
// looking the same nodes up takes without a window. Prints "name value" lines. Times are wall
// clock: painting is the point, and it is not all on this process's CPU.
//
//   bench_NodelistBrowserBench NODELIST.BIN
//   (bench/gen_nodelist.py OUT 160000 6 500 makes the list, with a net of 500 nodes; kelvo-nodelist
//   compile DIR NODELIST.BIN compiles it)

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>

#include "config/nodelist/NodeLookup.h"
#include "dialogs/nodelist/NdlBrowser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct TBiggestNet {
    TZoneNetKey Key;
    int64_t Nodes = 0;
};

TBiggestNet BiggestNet() {
    TBiggestNet best;
    TNdlLock lock;
    TNodeController* reader = NodeController();
    if (!reader) return best;
    for (int64_t i = 0; i < reader->Table.Count(); ++i) {
        const TZoneNetKey key = reader->Table.At(i)->Key;
        const TZoneContainer* zc = reader->SeekNet(i, key.Zone, key.Net);
        if (zc && key.Net != key.Zone && zc->Count() > best.Nodes) best = {key, zc->Count()};
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_NodelistBrowserBench NODELIST.BIN\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SetNodelistFile(argv[1]);
    InitNdlUtil();
    const TBiggestNet net = BiggestNet();
    if (net.Nodes == 0) {
        std::fprintf(stderr, "%s holds no nets\n", argv[1]);
        return 1;
    }
    // Every measure below starts on a reader that has loaded nothing.
    FreeNodeController();

    auto start = Clock::now();
    auto* browser = new TNodelistBrowser;
    browser->show();
    auto* tree = browser->findChild<QTreeWidget*>("Tree");
    (void)tree->viewport()->grab();
    const double firstPaint = Ms(start);

    // The path down to the net is opened by the search; the net itself is opened by hand.
    browser->findChild<QLineEdit*>("eAddress")->setText(QString("%1:%2/").arg(net.Key.Zone).arg(net.Key.Net));
    QTreeWidgetItem* item = tree->currentItem();
    start = Clock::now();
    item->setExpanded(true);
    (void)tree->viewport()->grab();
    const double expand = Ms(start);
    const int shown = item->childCount();
    delete browser;

    FreeNodeController();
    start = Clock::now();
    int found = 0;
    {
        TNdlLock lock;
        TNodeController* reader = NodeController();
        const TZoneContainer* zc =
            reader->SeekNet(reader->FindNet(net.Key.Zone, net.Key.Net), net.Key.Zone, net.Key.Net);
        for (int64_t i = 0; zc && i < zc->Count(); ++i)
            if (FindNode(SetFidoAddr(net.Key.Zone, net.Key.Net, zc->At(i)->Key.Node, zc->At(i)->Key.Point)))
                ++found;
    }
    const double lookUp = Ms(start);

    std::printf("first_paint_ms %.3f\n", firstPaint);
    std::printf("net %d:%d\n", net.Key.Zone, net.Key.Net);
    std::printf("net_nodes %lld\n", static_cast<long long>(net.Nodes));
    std::printf("net_items_shown %d\n", shown);
    std::printf("expand_ms %.3f\n", expand);
    std::printf("lookup_found %d\n", found);
    std::printf("lookup_ms %.3f\n", lookUp);
    DoneNdlUtil();
    return 0;
}
