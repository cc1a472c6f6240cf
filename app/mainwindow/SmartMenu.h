#pragma once
// The outbound view's popup: commands for the node under the cursor and, for six selections of
// outbound files (the current item, the same name, the same extension, the same flavour, the
// node, the entire outbound), the file actions of the outbound, run per node and flavour under
// the nodes' busy flags.

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

class QAction;
class QMenu;
class QWidget;
class TOutboundView;
class TOutFile;
class TOutNodeColl;

struct TSelectionSummary {
    // A selected file could not be found.
    bool AnyBroken = false;
    // A selected file is a flow-list entry.
    bool AnyFlowList = false;
    // Bit n: a file whose after-send action comes from source n (1 the outbound, 2 a file box).
    uint8_t Sources = 0;
    // Bits 6-9: crash, direct, normal, hold.
    uint16_t Flavours = 0;
};

// The files of the copy in tree order: only the node of addr when given, only files of type
// (and nodes that have it) when type is not -1, only names matching mask when given.
std::vector<const TOutFile*> CollectOutFiles(const TOutNodeColl* nodes, const std::string* mask,
                                             const TFidoAddress* addr, TSelectionSummary& summary,
                                             int32_t type);

// The names of one node's files of one kind.
struct TOutFileList {
    std::vector<std::string> Names;
    TFidoAddress Address;
    std::optional<TFidoAddress> Destination;
    int32_t Type = 0;
    bool FirstOfNode = false;
    bool LastOfNode = false;
};
// Consecutive files of the same node and type make one list.
std::vector<TOutFileList> OutFileColl2OutFileLists(const std::vector<const TOutFile*>& files);

// The selectors, by the tags of their menu items.
enum TSmartSelector : int {
    SelCurrent = 1,
    SelSameName = 2,
    SelSameExt = 3,
    SelSameStatus = 4,
    SelAllOfNode = 5,
    SelEntire = 6,
};
struct TSmartSelection {
    std::string Caption;
    std::vector<const TOutFile*> Files;
    TSelectionSummary Summary;
};
TSmartSelection SelectFiles(const TOutboundView& view, int selector);

// The actions of the submenus.
enum TSmartAction : int {
    ActReaddress = 1,
    ActFinalise = 2,
    ActCrash = 3,
    ActDirect = 4,
    ActNormal = 5,
    ActHold = 6,
    ActUnlink = 7,
    ActPurge = 8,
};

// What the popup's commands ask of the window that owns it.
struct TSmartMenuCommands {
    std::function<void(const TFidoAddress&)> Poll;
    std::function<void(const TFidoAddress&)> Attach;
    std::function<void(const TFidoAddress&)> EditRequest;
    std::function<void()> Rescan;
};

class TSmartMenu : public QObject {
public:
    // The popup is made as a child of form, so that the form text captions it.
    TSmartMenu(QWidget* form, TOutboundView& view, TSmartMenuCommands commands);

    QMenu* Popup() const { return popup_; }
    // Captions and enables every item for the cursor's item (the popup does so when it opens).
    void Prepare();
    void RunSmartMenuAction(int action, int selector);
    // Enter and a double click on a file row.
    void OpenCurrent();

private:
    void Build(QWidget* form);
    void CreateFlag(int32_t code);
    void TogglePause();
    std::optional<TFidoAddress> SelectedAddress() const;

    TOutboundView& view_;
    TSmartMenuCommands commands_;
    QMenu* popup_ = nullptr;
    // The selector submenus by tag (index 0 unused).
    std::array<QMenu*, 7> selectors_{};
};

// Hands a file of the outbound to the desktop. Outbound files come from others: a file that
// could run (exec bit, a script, a desktop entry, a program by its media type) is never opened;
// its folder is shown instead, with a notice.
void OpenOutboundFile(const std::string& path);
// True when handing the file to the desktop could start a program.
bool FileCouldRun(const std::string& path);
