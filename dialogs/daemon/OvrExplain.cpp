/*
 * Shows the override ways of one node as table rows and turns the rows back into ways. The
 * constructor splits each way's flags into plain flags and online time; FirstBadItem does the
 * reverse for each row, checks it and collects the new ways in rebuilt_. Commit then moves them
 * into the caller's collection, so a cancelled dialog leaves that collection as it was.
 * EditOverrideRow wraps this for a grid of node overrides: it reads the grid, opens the table for
 * the current row and writes the new text back into its cell.
 */
#include "dialogs/daemon/OvrExplain.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "config/rules/OverrideGrid.h"
#include "core/base/LngTools.h"
#include "core/ftn/IpFlags.h"
#include "core/ftn/NodeItems.h"
#include "core/ftn/OnlineTimes.h"
#include "core/ftn/Overrides.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t OvrHelpContext = 2100;
constexpr int DirectCol = 1;
constexpr int FlagsCol = 2;
constexpr int OnlineCol = 3;

// The pieces between the commas, trimmed; empty pieces are left out.
std::vector<std::string> SplitFlags(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string item = TrimBlanks(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!item.empty()) items.push_back(std::move(item));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

// The way's flags without their online time, and that time as ranges (empty when none).
std::pair<std::string, std::string> SplitOnlineTime(const std::string& flagsText) {
    const TOnlineSlots times = LocalOnlineTimeFromFlags(flagsText);
    // With no online time the text goes back exactly as it was; otherwise it is rebuilt from its
    // pieces, which drops blanks and empty items.
    if (times.none()) return {flagsText, {}};
    TStringColl flags;
    for (const std::string& item : SplitFlags(flagsText)) flags.Add(item);
    RemoveOnlineFlags(flags);
    return {flags.JoinChar(','), OnlineTimeToText(times)};
}

// The flags of the two cells as one list: the online time goes before and after "U" as the
// nodelist writes it. The message of the first bad item (badCol its column), empty when both
// cells are good.
std::string JoinOnlineTime(const std::string& flagsCell, const std::string& onlineCell, std::string& joined,
                           int& badCol) {
    badCol = FlagsCol;
    std::vector<std::string> flags = SplitFlags(flagsCell);
    size_t userMark = flags.size();
    for (size_t i = 0; i < flags.size(); ++i) {
        const std::string& item = flags[i];
        // A leading '!' is not part of the name to classify. SplitFlags leaves out empty items, so
        // item[0] exists.
        const std::string_view bare = std::string_view(item).substr(item[0] == '!' ? 1 : 0);
        if (ClassifyNodeItem(bare, false, true) != TNodeItemKind::Flag) return FormatLng(LngOvrNotFlag, item);
        if (userMark == flags.size() && IsUserFlagsMark(item)) userMark = i;
    }
    if (!onlineCell.empty()) {
        const bool hasU = userMark < flags.size();
        const std::string online = TimeRangesToTFlags(onlineCell, !hasU);
        if (online.empty()) {
            badCol = OnlineCol;
            return FormatLng(LngOvrNotTimeRecord, onlineCell);
        }
        std::vector<std::string> times = SplitFlags(online);
        // Without a mark the times go to the end. With flags "XA,U" the mark is at 1: "CM" goes in
        // front of it and gives "XA,CM,U", while a time flag such as "TAB" goes behind it and
        // gives "XA,U,TAB".
        if (!hasU)
            flags.insert(flags.end(), times.begin(), times.end());
        else if (online == "CM")
            flags.insert(flags.begin() + std::ptrdiff_t(userMark), "CM");
        else
            flags.insert(flags.begin() + std::ptrdiff_t(userMark) + 1, times.begin(), times.end());
    }
    joined = Join(flags);
    return {};
}

bool DirectFits(TNodeItemKind kind, TOvrKind ovrKind) {
    if (kind == TNodeItemKind::Address) return true;
    if (ovrKind == TOvrKind::Dialup) return kind == TNodeItemKind::Phone;
    return kind == TNodeItemKind::IpAddress || kind == TNodeItemKind::HostName;
}

} // namespace

TOvrExplainForm::TOvrExplainForm(TColl& ways, TOvrKind kind, const TFidoAddress& addr, QWidget* parent)
    : TCfgDialog("OvrExplainForm", LngFormOvrExplain, parent), ways_(ways), kind_(kind) {
    auto* layout = new QVBoxLayout(this);
    grid_ = NumberedGrid(this, "gdOverrides", 0, 3);
    const std::vector<std::string> titles = {
        "", LngStr(kind == TOvrKind::Ip ? LngOvrIpColumn : LngOvrPhoneColumn), LngStr(LngOvrFlagsColumn),
        LngStr(LngOvrOnlineColumn)};
    grid_->SetColTitles(titles);
    grid_->horizontalHeader()->show();
    grid_->SetColWidth(DirectCol, 160);
    grid_->SetColWidth(FlagsCol, 160);
    layout->addWidget(grid_);
    AddDialogButtons(this, layout, OvrHelpContext);
    Translate();
    setWindowTitle(QString::fromStdString(
        FormatLng(kind == TOvrKind::Ip ? LngEditIpOverrides : LngEditDialupOverrides, FidoAddrStr(addr))));
    resize(560, 300);

    // Empty ways still get one row to type in; FirstBadItem drops it again if it stays blank.
    grid_->SetRowCount(grid_->FixedRows() + std::max<int>(1, int(ways.Count())));
    for (int64_t i = 0; i < ways.Count(); ++i) {
        const auto* way = ways.At<TOvrData>(i);
        const int row = grid_->FixedRows() + int(i);
        // A way without a direct item shows its address; FirstBadItem tells the two apart again by
        // classifying the text.
        grid_->SetCellText(DirectCol, row, way->Direct.empty() ? FidoAddrStr(way->Addr) : way->Direct);
        const auto [flags, online] = SplitOnlineTime(way->Flags);
        grid_->SetCellText(FlagsCol, row, flags);
        grid_->SetCellText(OnlineCol, row, online);
    }
    grid_->RenumberRows();
}

std::optional<TBadItem> TOvrExplainForm::FirstBadItem() {
    // The rows are read anew at each check, so ways from an earlier one must not stay.
    rebuilt_.FreeAll();
    auto cell = [this](int col, int row) { return TrimBlanks(grid_->GetCellText(col, row)); };
    int last = grid_->RowCount() - 1;
    // Blank rows at the end are ignored: with rows 1 to 4 and the last two blank, last becomes 2.
    // A blank row above a filled one is checked like any other.
    while (last >= grid_->FixedRows() && cell(DirectCol, last).empty() && cell(FlagsCol, last).empty() &&
           cell(OnlineCol, last).empty())
        --last;
    for (int row = grid_->FixedRows(); row <= last; ++row) {
        // Puts the cursor on the bad cell and throws away the ways built so far, so that a failed
        // check leaves no half table in rebuilt_.
        auto fail = [&](int col, std::string message) {
            grid_->SetRow(row);
            grid_->SetCol(col);
            rebuilt_.FreeAll();
            return TBadItem{grid_, std::move(message)};
        };
        const std::string direct = cell(DirectCol, row);
        const TNodeItemKind kind = ClassifyNodeItem(direct, false, false);
        if (!DirectFits(kind, kind_))
            return fail(DirectCol,
                        FormatLng(kind_ == TOvrKind::Ip ? LngOvrNotIpOrHost : LngOvrNotPhone, direct));
        std::string flags;
        int badCol = 0;
        std::string message = JoinOnlineTime(cell(FlagsCol, row), cell(OnlineCol, row), flags, badCol);
        if (!message.empty()) return fail(badCol, std::move(message));
        auto way = std::make_unique<TOvrData>();
        // DirectFits has let through just these four kinds, so the default branch means that it
        // and this switch no longer agree.
        switch (kind) {
        case TNodeItemKind::Address: {
            std::optional<TFidoAddress> addr = ParseFidoAddr(direct);
            if (!addr) GlobalFail("TOvrExplainForm.Valid (A)");
            way->Addr = *addr;
            break;
        }
        case TNodeItemKind::Phone:
        case TNodeItemKind::IpAddress:
        case TNodeItemKind::HostName:
            way->Direct = direct;
            break;
        default:
            GlobalFail("TOvrExplainForm.Valid (B)");
        }
        way->Flags = std::move(flags);
        rebuilt_.Add(std::move(way));
    }
    return std::nullopt;
}

void TOvrExplainForm::Commit() {
    // ways_ is the caller's collection, which must outlive the form. The new ways are moved, so
    // rebuilt_ is empty afterwards.
    ways_.FreeAll();
    for (TItemPtr& way : rebuilt_.DeleteAll()) ways_.Add(std::move(way));
}

bool EditNodeOverrides(TColl& ways, TOvrKind kind, const TFidoAddress& addr, QWidget* parent) {
    TOvrExplainForm form(ways, kind, addr, parent);
    return RunModal(form);
}

bool EditOverrideRow(TAbsNodeOvrColl& working, TAdvGrid& grid, TOvrKind kind, QWidget* parent) {
    const bool dialup = kind == TOvrKind::Dialup;
    if (!GridToOvrColl(working, grid, 0, dialup)) return false;
    const int row = grid.Row();
    // The records of working are taken to match the grid rows in order, so the first row below the
    // fixed ones is record 0. A row without a record has nothing to edit.
    const int index = row - grid.FixedRows();
    if (index < 0 || index >= working.Count()) return false;
    const TNodeOvr& ovr = *working.Rec(index);
    std::unique_ptr<TColl> ways = ParseOverride(ovr.Ovr, nullptr, nullptr, dialup);
    if (!ways || ways->Count() == 0) return false;
    if (!EditNodeOverrides(*ways, kind, ovr.Addr, parent)) return false;
    // Only the cell gets the new text; working keeps the old override until the grid is read into
    // it again.
    grid.SetCellText(2, row, OvrCollToText(*ways));
    return true;
}
