/*
 * Edits the list of file boxes, one grid row for each, together with their common root directory.
 * The constructor copies the configuration into the controls. Build() turns the controls back into
 * a new collection and checks every row on the way; FirstBadItem() runs it for the error alone,
 * and Commit() runs it again for the collection it stores and saves.
 */
#include "dialogs/files/FileBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/Flavours.h"
#include "core/text/StrUtil.h"
#include "dialogs/dialup/DialupParts.h"
#include "engine/outbound/FileBoxDirs.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t FileBoxesHelpContext = 2130;

} // namespace

TFileBoxesForm::TFileBoxesForm(QWidget* parent) : TCfgDialog("FileBoxesForm", LngFormFileBoxes, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = NewNamed<QTabWidget>(this, "pcFileBoxes");
    auto* nodes = new QWidget(pages);
    auto* nodesLayout = new QVBoxLayout(nodes);
    grid_ = NumberedGrid(nodes, "gNodes", LngFileBoxColumns, 3);
    grid_->SetColWidth(1, 140);
    grid_->SetColWidth(2, 60);
    nodesLayout->addWidget(grid_);
    pages->addTab(nodes, QString());
    auto* options = new QWidget(pages);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(NewNamed<QLabel>(options, "llRoot"));
    root_ = NewNamed<QLineEdit>(options, "eRoot");
    optionsLayout->addWidget(root_);
    optionsLayout->addStretch(1);
    pages->addTab(options, QString());
    layout->addWidget(pages);
    AddDialogButtons(this, layout, FileBoxesHelpContext);
    Translate();
    resize(560, 360);

    TStringColl addrs;
    TStringColl flavours;
    TStringColl dirs;
    {
        // The lock is held while the records are copied into the lists, and the grid is filled
        // after it is released. Without a collection in the configuration the root stays blank and
        // the lists empty.
        TCfgLock lock;
        if (const TFileBoxCfgColl* boxes = Cfg().FileBoxes.get()) {
            for (int64_t i = 0; i < boxes->Count(); ++i) {
                const TFileBoxCfg* box = boxes->Rec(i);
                addrs.Add(box->Addrs);
                flavours.Add(std::string(1, FlavourToChar(box->Flavour)));
                dirs.Add(box->Dirs);
            }
            root_->setText(QString::fromStdString(boxes->Root));
        }
    }
    TStringColl* colls[] = {&addrs, &flavours, &dirs};
    LoadGrid(*grid_, colls);
}

// Returns null at the first bad row, with its text in error and its number in badRow. On success
// badRow is -1. Nothing outside the two arguments is changed, so it can be run as often as needed.
std::unique_ptr<TFileBoxCfgColl> TFileBoxesForm::Build(std::string& error, int& badRow) {
    auto boxes = std::make_unique<TFileBoxCfgColl>();
    // The root is set before the rows are read, because each row's directory name is made from it.
    boxes->Root = TrimBlanks(root_->text().toStdString());
    for (int r = grid_->FixedRows(); r < grid_->RowCount(); ++r) {
        const std::string addr = TrimBlanks(grid_->GetCellText(1, r));
        const std::string status = TrimBlanks(grid_->GetCellText(2, r));
        const std::string dir = TrimBlanks(grid_->GetCellText(3, r));
        // Only a row blank in all three cells is skipped; one with just a directory still has to
        // pass the address check.
        if (addr.empty() && status.empty() && dir.empty()) continue;
        // Noted before the checks, so that each failure below already carries its row.
        badRow = r;
        Ta4s parts;
        if (!SplitFidoAddr(addr, parts, true)) {
            error = FormatLng(LngNotFidoAddrOrMask, addr);
            return nullptr;
        }
        if (!IsPureAddrMask(parts)) {
            error = FormatLng(LngNotPureAddrMask, addr);
            return nullptr;
        }
        // A letter outside the flavours is refused here: stored, it would be a box of no flavour.
        const int32_t flavour = status.empty() ? FlavourNormal : FlavourFromChar(status.front());
        if (flavour == 0) {
            error = FormatLng(LngFileBoxBadStatus, status, r);
            return nullptr;
        }
        auto box = std::make_unique<TFileBoxCfg>();
        box->Addrs = addr;
        box->Flavour = static_cast<uint8_t>(flavour);
        box->Dirs = dir;
        // A trial run: the directories found are thrown away, and what matters is whether the
        // address mask, template and flavour can be resolved. The template comes from DirName() of
        // the new box, which is why its fields are filled first.
        TFileBoxDirColl resolved;
        const std::string templ = box->DirName(boxes->Root, 0);
        std::string dirError;
        TFileBoxDirRequest request;
        request.AddrMask = box->Addrs;
        request.Template = templ;
        request.Flavour = flavour;
        request.ErrorText = &dirError;
        if (!GetFileBoxDirColl(request, resolved)) {
            error = dirError;
            return nullptr;
        }
        boxes->Add(std::move(box));
    }
    badRow = -1;
    return boxes;
}

std::optional<TBadItem> TFileBoxesForm::FirstBadItem() {
    std::string error;
    int row = -1;
    if (Build(error, row)) return std::nullopt;
    // Selects the row the message is about, so that the user returns to it.
    if (row >= 0) grid_->SelectRow(row);
    return TBadItem{grid_, error};
}

void TFileBoxesForm::Commit() {
    std::string error;
    int row = -1;
    std::unique_ptr<TFileBoxCfgColl> boxes = Build(error, row);
    // A failed build leaves the configuration as it was.
    if (!boxes) return;
    {
        // Build() has done its work before the lock is taken, so just the replacement runs under
        // it; saving follows once it is released.
        TCfgLock lock;
        Cfg().FileBoxes = std::move(boxes);
    }
    (void)SaveConfig();
}

// True for each OK, even when nothing was edited.
bool ConfigureFileBoxes(QWidget* parent) {
    TFileBoxesForm form(parent);
    return RunModal(form);
}
