// The outbound view on an outbound of 10,000 nodes and 50,000 files: filling the outline from the
// manager's snapshot beside filling a plain tree widget with the same rows, and a refresh in
// which one node changed (the window stays responsive when that is short; the scan itself runs
// in the Outbound Manager's thread). Offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "app/mainwindow/OutboundView.h"
#include "core/ftn/Flavours.h"
#include "engine/outbound/OutStatus.h"

namespace {

// Snapshot spreads the nodes over nets of 100, and the node at index Nodes / 2 is the one that can
// differ between two snapshots.
constexpr int Nodes = 10000;
constexpr int FilesPerNode = 5;

// Builds the QApplication on the first call and returns the same one afterwards, so every
// benchmark calls this before it makes a widget. The platform variable has to be set before the
// constructor reads it, and argc and argv are static because Qt keeps referring to them while the
// application lives.
QApplication& Application() {
    static int argc = 1;
    static char name[] = "outbound-view-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A snapshot as the manager sends it; changed gives node 5000 one more file.
std::unique_ptr<TOutNodeColl> Snapshot(bool changed) {
    auto nodes = std::make_unique<TOutNodeColl>();
    for (int n = 0; n < Nodes; ++n) {
        auto node = std::make_unique<TOutNode>();
        // Node 5000 becomes 2:5050/1, from 5000 + 5000 / 100 and 5000 % 100 + 1, so no two nodes
        // share an address.
        node->Address = SetFidoAddr(2, 5000 + n / 100, n % 100 + 1, 0);
        node->Status16 = 1u << FlavourNormal;
        node->Time = 1700000000;
        node->Files = std::make_unique<TOutFileColl>();
        const int files = FilesPerNode + (changed && n == Nodes / 2 ? 1 : 0);
        for (int f = 0; f < files; ++f) {
            auto file = std::make_unique<TOutFile>();
            file->Address = node->Address;
            file->Name =
                "/var/spool/ftn/files/node" + std::to_string(n) + "/file" + std::to_string(f) + ".zip";
            file->Code = FlavourNormal;
            file->Action = OutActKill;
            file->Size = static_cast<uint32_t>(1000 + n * 7 + f);
            file->Time = 1700000000;
            node->Files->Add(std::move(file));
        }
        nodes->Insert(std::move(node));
    }
    return nodes;
}

void BM_FillOutboundView(benchmark::State& state) {
    Application();
    QTreeWidget outline;
    // Declared after the outline, so that the view is destroyed before the widget it points to.
    TOutboundView view(&outline);
    const std::unique_ptr<TOutNodeColl> snapshot = Snapshot(false);
    for (auto _ : state) {
        state.PauseTiming();
        // Refresh takes ownership of what it is given, so each round needs a copy of its own, made
        // while the clock is stopped.
        std::unique_ptr<TOutNodeColl> copy(static_cast<TOutNodeColl*>(snapshot->Copy().release()));
        // An empty refresh first, so that every round fills the outline from nothing.
        view.Refresh(nullptr);
        state.ResumeTiming();
        view.Refresh(std::move(copy));
    }
}
BENCHMARK(BM_FillOutboundView)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline for the fill above. Turning addresses, sizes and status texts into QStrings is
// inside the timed part, and the snapshot is only read, so it needs no copy per round.
void BM_FillPlainTreeWidget(benchmark::State& state) {
    Application();
    QTreeWidget tree;
    tree.setColumnCount(5);
    const std::unique_ptr<TOutNodeColl> snapshot = Snapshot(false);
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the rows of the previous round is kept out of the measured time.
        tree.clear();
        state.ResumeTiming();
        QList<QTreeWidgetItem*> rows;
        for (int64_t i = 0; i < snapshot->Count(); ++i) {
            const TOutNode* node = snapshot->At(i);
            auto* row = new QTreeWidgetItem(
                {QString::fromStdString(FidoAddrStr(node->Address)), QString::number(node->Size),
                 QString::fromStdString(node->StatusText()), QString(), QString()});
            for (int64_t j = 0; j < node->Files->Count(); ++j) {
                const TOutFile* file = node->Files->File(j);
                row->addChild(
                    new QTreeWidgetItem({QString::fromStdString(file->Name), QString::number(file->Size),
                                         QString::fromStdString(file->StatusText()),
                                         QString::fromStdString(file->ActionText()), QString()}));
            }
            rows.push_back(row);
        }
        // The rows already carry their children here, so the tree receives whole branches in a
        // single call and becomes their owner.
        tree.addTopLevelItems(rows);
    }
}
BENCHMARK(BM_FillPlainTreeWidget)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshOneNodeChanged(benchmark::State& state) {
    Application();
    QTreeWidget outline;
    TOutboundView view(&outline);
    const std::unique_ptr<TOutNodeColl> before = Snapshot(false);
    const std::unique_ptr<TOutNodeColl> after = Snapshot(true);
    // The first fill happens before the loop, so that the rounds measure updates of a filled
    // outline.
    view.Refresh(std::unique_ptr<TOutNodeColl>(static_cast<TOutNodeColl*>(before->Copy().release())));
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The rounds alternate between after and before, starting with after, so each one differs
        // from what is shown by one file of node 5000. Sending the same snapshot twice would
        // measure a refresh without a change.
        const TOutNodeColl& next = flip ? *before : *after;
        std::unique_ptr<TOutNodeColl> copy(static_cast<TOutNodeColl*>(next.Copy().release()));
        flip = !flip;
        state.ResumeTiming();
        view.Refresh(std::move(copy));
    }
}
BENCHMARK(BM_RefreshOneNodeChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
