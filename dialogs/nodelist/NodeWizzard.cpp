/*
 * Gathers what the configuration says about each node into records, shows one record at a time and
 * stores them on OK. Text passes from the fields into the records through StoreEdits and back
 * through ShowNode, with shown_ telling which record the fields belong to; a change of the node
 * list has to keep shown_, the combo box and nodes_ in step. gathered_ remembers the settings as
 * last read, so that Regather can merge what another dialog changed with what was typed here.
 * Encryption changes, and deleting a node with settings, are saved at once instead of waiting for
 * OK.
 */
#include "dialogs/nodelist/NodeWizzard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/flags/RequestExit.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "core/base/WipeMemory.h"
#include "core/ftn/Overrides.h"
#include "core/text/xText.h"
#include "dialogs/HelpContext.h"
#include "dialogs/SinglPwd.h"
#include "dialogs/daemon/IpCfg.h"
#include "dialogs/daemon/OvrExplain.h"
#include "dialogs/dialup/DialupCfg.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventsCfg.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "dialogs/nodelist/NodeWizzardChecks.h"
#include "dialogs/security/EncLinks.h"
#include "dialogs/security/NewPwdInput.h"
#include "resources/LngIds.h"

namespace {

// Page numbers handed to ConfigureDialup, so they must match the pages of that dialog.
constexpr int DialupStationsPage = 1;
constexpr int DialupRestrictionsPage = 4;

std::string Trimmed(const QLineEdit* edit) {
    return TrimBlanks(edit->text().toStdString());
}

QGroupBox* Group(QWidget* parent, const char* name) {
    return NewNamed<QGroupBox>(parent, name);
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* button = NewNamed<QPushButton>(parent, name);
    button->setAutoDefault(false);
    return button;
}

QListWidget* List(QWidget* parent, const char* name) {
    auto* list = NewNamed<QListWidget>(parent, name);
    list->setMaximumHeight(60);
    return list;
}

// A row of a group: caption, control, and the Edit button when there is one.
void Row(QGridLayout* grid, int row, QWidget* caption, QWidget* control, QWidget* button = nullptr) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    if (button) grid->addWidget(button, row, 2);
}

std::string ElementName(const TElementColl* coll, int32_t id) {
    // A missing collection and an unknown id both give an empty name; ShowNames then adds a blank
    // row instead of dropping the id.
    const TElement* element = coll ? coll->GetById(id) : nullptr;
    return element ? element->Name() : std::string();
}

void ShowNames(QListWidget* list, const TElementColl* coll, const std::vector<int32_t>& ids, bool daemon) {
    list->clear();
    // Names are the user's own, but shown as items: never markup either way.
    for (int32_t id : ids) list->addItem(QString::fromStdString(ElementName(coll, id)));
    if (daemon) list->addItem("Daemon");
}

// When a master key is set, its password is asked before an encrypted link changes. A wrong
// password or giving up closes the program, as the menu's master-password commands do.
bool MasterPasswordPassed(QWidget* owner) {
    uint16_t checkWord = 0;
    {
        // The lock covers only the reading of the check word and is released before the password
        // dialog waits for the user.
        TCfgLock lock;
        if (!Cfg().HasKey()) return true;
        checkWord = Cfg().KeyCheck;
    }
    if (AskMasterPassword(nullptr, checkWord, owner)) return true;
    RequestExit();
    return false;
}

void SaveOrExit() {
    if (!SaveConfig(0)) RequestExit();
}

} // namespace

// The positions are a contract with SetNodeSettings, and the outgoing box comes before the
// incoming one. Regather compares and merges by position, so a setting added or moved here must be
// changed there in the same way.
TNodeSettings NodeSettingsOf(const TNodeWizzardRec& rec) {
    return {rec.DialupOvr, rec.IpOvr,   rec.Password, rec.OutFileBox,
            rec.InFileBox, rec.PerPoll, rec.ExtPoll,  rec.PostProc};
}

void SetNodeSettings(TNodeWizzardRec& rec, const TNodeSettings& s) {
    rec.DialupOvr = s[0];
    rec.IpOvr = s[1];
    rec.Password = s[2];
    rec.OutFileBox = s[3];
    rec.InFileBox = s[4];
    rec.PerPoll = s[5];
    rec.ExtPoll = s[6];
    rec.PostProc = s[7];
}

TNodeWizzardForm::TNodeWizzardForm(QWidget* parent)
    : TCfgDialog("NodeWizzardForm", LngFormNodeWizzard, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    QGroupBox* current = Group(this, "gbCurrent");
    auto* currentRow = new QHBoxLayout(current);
    node_ = NewNamed<QComboBox>(current, "cbNode");
    node_->setEditable(false);
    currentRow->addWidget(node_, 1);
    QPushButton* newNode = Button(current, "bNew");
    delete_ = Button(current, "bDelete");
    currentRow->addWidget(newNode);
    currentRow->addWidget(delete_);
    left->addWidget(current);

    // The nodelist's fields come from files that others distribute: plain text only.
    QGroupBox* nodelist = Group(this, "gbNodelist");
    auto* info = new QGridLayout(nodelist);
    const std::pair<const char*, QLabel**> fields[] = {
        {"llStation", &station_}, {"llSysOp", &sysop_}, {"llLocation", &location_}, {"llPhone", &phone_},
        {"llSpeed", &speed_},     {"llFlags", &flags_}, {"llTime", &time_}};
    int row = 0;
    // The value label takes its name from the caption, "llPhone" giving "lvPhone", and row ends at
    // 7, where the status line follows across both columns.
    for (const auto& [caption, value] : fields) {
        const std::string name = "lv" + std::string(caption + 2);
        *value = OutsideTextLabel(nodelist, name.c_str());
        Row(info, row++, NewNamed<QLabel>(nodelist, caption), *value);
    }
    status_ = OutsideTextLabel(nodelist, "lvStatus");
    info->addWidget(status_, row, 0, 1, 2);
    info->setColumnStretch(1, 1);
    left->addWidget(nodelist);

    QGroupBox* overrides = Group(this, "gbOverrides");
    auto* ovr = new QGridLayout(overrides);
    ovrDialup_ = NewNamed<QLineEdit>(overrides, "eOvrDialup");
    ovrIp_ = NewNamed<QLineEdit>(overrides, "eOvrIP");
    QPushButton* ovrDialupEdit = Button(overrides, "bOvrDialupEdit");
    QPushButton* ovrIpEdit = Button(overrides, "bOvrIPEdit");
    Row(ovr, 0, NewNamed<QLabel>(overrides, "llOvrDialup"), ovrDialup_, ovrDialupEdit);
    Row(ovr, 1, NewNamed<QLabel>(overrides, "llOvrIP"), ovrIp_, ovrIpEdit);
    left->addWidget(overrides);

    QGroupBox* fileBox = Group(this, "gbFileBox");
    auto* box = new QGridLayout(fileBox);
    boxIn_ = NewNamed<QLineEdit>(fileBox, "eBoxIn");
    boxOut_ = NewNamed<QLineEdit>(fileBox, "eBoxOut");
    Row(box, 0, NewNamed<QLabel>(fileBox, "llBoxIn"), boxIn_);
    Row(box, 1, NewNamed<QLabel>(fileBox, "llBoxOut"), boxOut_);
    left->addWidget(fileBox);

    QGroupBox* poll = Group(this, "gbPoll");
    auto* polls = new QGridLayout(poll);
    pollPeriodical_ = NewNamed<QLineEdit>(poll, "ePollPeriodical");
    pollExternal_ = NewNamed<QLineEdit>(poll, "ePollExternal");
    Row(polls, 0, NewNamed<QLabel>(poll, "llPollPeriodical"), pollPeriodical_);
    Row(polls, 1, NewNamed<QLabel>(poll, "llPollExternal"), pollExternal_);
    left->addWidget(poll);
    left->addStretch();

    QGroupBox* password = Group(this, "gbPassword");
    auto* passwordRow = new QVBoxLayout(password);
    password_ = NewNamed<QLineEdit>(password, "ePassword");
    // A password is shown only while it is typed, never left in the clear on the screen.
    password_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    passwordRow->addWidget(password_);
    right->addWidget(password);

    QGroupBox* postProc = Group(this, "gbPostProc");
    auto* postProcRow = new QVBoxLayout(postProc);
    postProc_ = NewNamed<QLineEdit>(postProc, "ePostProc");
    postProcRow->addWidget(postProc_);
    right->addWidget(postProc);

    QGroupBox* atoms = Group(this, "gbAtoms");
    auto* atomsRow = new QHBoxLayout(atoms);
    atoms_ = List(atoms, "lbAtoms");
    QPushButton* atomsEdit = Button(atoms, "bAtomsEdit");
    atomsRow->addWidget(atoms_, 1);
    atomsRow->addWidget(atomsEdit, 0, Qt::AlignTop);
    right->addWidget(atoms);

    QGroupBox* akas = Group(this, "gbAKAs");
    auto* akaGrid = new QGridLayout(akas);
    akaDialup_ = List(akas, "lbAkaDialup");
    akaIp_ = List(akas, "lbAkaIP");
    QPushButton* akaDialupEdit = Button(akas, "bAkaDialupEdit");
    QPushButton* akaIpEdit = Button(akas, "bAkaIPEdit");
    Row(akaGrid, 0, NewNamed<QLabel>(akas, "llAkaDialup"), akaDialup_, akaDialupEdit);
    Row(akaGrid, 1, NewNamed<QLabel>(akas, "llAkaIP"), akaIp_, akaIpEdit);
    right->addWidget(akas);

    QGroupBox* restrictions = Group(this, "gbRestrictions");
    auto* restGrid = new QGridLayout(restrictions);
    restDialup_ = List(restrictions, "lbRestDialup");
    restIp_ = List(restrictions, "lbRestIP");
    QPushButton* restDialupEdit = Button(restrictions, "bRestDialupEdit");
    QPushButton* restIpEdit = Button(restrictions, "bRestIPEdit");
    Row(restGrid, 0, NewNamed<QLabel>(restrictions, "llRestDialup"), restDialup_, restDialupEdit);
    Row(restGrid, 1, NewNamed<QLabel>(restrictions, "llRestIP"), restIp_, restIpEdit);
    right->addWidget(restrictions);

    QGroupBox* encrypted = Group(this, "gbEncrypted");
    auto* encRow = new QHBoxLayout(encrypted);
    encSet_ = Button(encrypted, "bEncSet");
    encChange_ = Button(encrypted, "bEncChange");
    encRemove_ = Button(encrypted, "bEncRemove");
    for (QPushButton* button : {encSet_, encChange_, encRemove_}) encRow->addWidget(button);
    right->addWidget(encrypted);
    right->addStretch();

    AddDialogButtons(this, layout, NodeWizzardHelpContext);
    Translate();

    {
        // Gather(true) is for records that take their settings from the configuration, as here and
        // for fresh in Regather; on records that already hold edits it is Gather(false).
        TCfgLock lock;
        nodes_.Gather(true);
    }
    // The starting point for Regather: a setting that still equals this copy has not been edited
    // here.
    for (int64_t i = 0; i < nodes_.Count(); ++i)
        gathered_[nodes_.At(i)->Addr] = NodeSettingsOf(*nodes_.At(i));
    FillNodeList(nullptr);

    connect(node_, &QComboBox::currentIndexChanged, this, [this](int index) { NodeChanged(index); });
    connect(newNode, &QPushButton::clicked, this, [this] { NewNode(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteNode(); });
    connect(akaDialupEdit, &QPushButton::clicked, this, [this] { EditDialup(DialupStationsPage); });
    connect(restDialupEdit, &QPushButton::clicked, this, [this] { EditDialup(DialupRestrictionsPage); });
    connect(akaDialup_, &QListWidget::itemDoubleClicked, this, [this] { EditDialup(DialupStationsPage); });
    connect(restDialup_, &QListWidget::itemDoubleClicked, this,
            [this] { EditDialup(DialupRestrictionsPage); });
    connect(ovrDialupEdit, &QPushButton::clicked, this,
            [this] { EditOverride(ovrDialup_, TOvrKind::Dialup); });
    connect(ovrIpEdit, &QPushButton::clicked, this, [this] { EditOverride(ovrIp_, TOvrKind::Ip); });
    connect(atomsEdit, &QPushButton::clicked, this, [this] { EditEvents(); });
    connect(atoms_, &QListWidget::itemDoubleClicked, this, [this] { EditEvents(); });
    connect(akaIpEdit, &QPushButton::clicked, this, [this] { EditDaemon(int(TIpCfgTab::Aka)); });
    connect(restIpEdit, &QPushButton::clicked, this, [this] { EditDaemon(int(TIpCfgTab::Restrictions)); });
    connect(akaIp_, &QListWidget::itemDoubleClicked, this, [this] { EditDaemon(int(TIpCfgTab::Aka)); });
    connect(restIp_, &QListWidget::itemDoubleClicked, this,
            [this] { EditDaemon(int(TIpCfgTab::Restrictions)); });
    connect(encSet_, &QPushButton::clicked, this, [this] { SetLinkKey(false); });
    connect(encChange_, &QPushButton::clicked, this, [this] { SetLinkKey(true); });
    connect(encRemove_, &QPushButton::clicked, this, [this] { RemoveEncryption(); });
}

TNodeWizzardRec* TNodeWizzardForm::Current() {
    // The combo box and nodes_ hold the same nodes in the same order, so one index serves both. An
    // empty list gives -1 and so null.
    const int index = node_->currentIndex();
    return index >= 0 && index < nodes_.Count() ? nodes_.At(index) : nullptr;
}

void TNodeWizzardForm::FillNodeList(const TFidoAddress* select) {
    int index = 0;
    {
        // Clearing and refilling would otherwise run NodeChanged, and its StoreEdits would write
        // the fields into whichever record now sits at shown_.
        QSignalBlocker quiet(node_);
        node_->clear();
        for (int64_t i = 0; i < nodes_.Count(); ++i) {
            node_->addItem(QString::fromStdString(FidoAddrStr(nodes_.At(i)->Addr)));
            if (select && nodes_.At(i)->Addr == *select) index = int(i);
        }
        node_->setCurrentIndex(nodes_.Count() > 0 ? index : -1);
    }
    // The fields no longer belong to a record until ShowNode sets it, so text not stored before
    // this call is lost.
    shown_ = -1;
    ShowNode(node_->currentIndex());
}

void TNodeWizzardForm::NodeChanged(int index) {
    // shown_ still names the old node here, so its text is stored before the fields are refilled.
    StoreEdits();
    ShowNode(index);
}

void TNodeWizzardForm::StoreEdits() {
    // With no node on show there is nowhere to put the text. Only the records change here; the
    // configuration gets them through StoreNodeWizzard.
    if (shown_ < 0 || shown_ >= nodes_.Count()) return;
    TNodeWizzardRec& rec = *nodes_.At(shown_);
    rec.DialupOvr = Trimmed(ovrDialup_);
    rec.IpOvr = Trimmed(ovrIp_);
    rec.InFileBox = Trimmed(boxIn_);
    rec.OutFileBox = Trimmed(boxOut_);
    rec.PerPoll = Trimmed(pollPeriodical_);
    rec.ExtPoll = Trimmed(pollExternal_);
    rec.Password = Trimmed(password_);
    rec.PostProc = Trimmed(postProc_);
}

void TNodeWizzardForm::ShowNode(int index) {
    // Set first, because ShowNodelistInfo looks at it to tell a real node from the empty record.
    shown_ = index;
    const TNodeWizzardRec* rec = index >= 0 && index < nodes_.Count() ? nodes_.At(index) : nullptr;
    // Used for an index out of range, so that the lines below blank the fields without a case of
    // their own.
    static const TNodeWizzardRec none(TFidoAddress{});
    const TNodeWizzardRec& r = rec ? *rec : none;
    ShowNodelistInfo(r.Addr);
    ShowReferences(r);
    ovrDialup_->setText(QString::fromStdString(r.DialupOvr));
    ovrIp_->setText(QString::fromStdString(r.IpOvr));
    boxIn_->setText(QString::fromStdString(r.InFileBox));
    boxOut_->setText(QString::fromStdString(r.OutFileBox));
    pollPeriodical_->setText(QString::fromStdString(r.PerPoll));
    pollExternal_->setText(QString::fromStdString(r.ExtPoll));
    password_->setText(QString::fromStdString(r.Password));
    postProc_->setText(QString::fromStdString(r.PostProc));
    delete_->setEnabled(rec != nullptr);
    // Set is offered only for a link not yet encrypted, Change and Remove only for an encrypted
    // one; SetLinkKey and RemoveEncryption count on it.
    encSet_->setEnabled(rec && !rec->Encrypted);
    encChange_->setEnabled(rec && rec->Encrypted);
    encRemove_->setEnabled(rec && rec->Encrypted);
}

void TNodeWizzardForm::ShowNodelistInfo(const TFidoAddress& addr) {
    TFidoNode node;
    bool listed = false;
    if (shown_ >= 0) {
        TNdlLock lock;
        if (const TFidoNode* found = FindNode(addr)) {
            node = *found;
            listed = true;
        }
    }
    if (!listed) {
        for (QLabel* label : {station_, sysop_, location_, phone_, speed_, flags_, time_, status_})
            label->clear();
        // Clearing a label leaves its tooltip, which would still show the previous node's times.
        time_->setToolTip(QString());
        return;
    }
    station_->setText(QString::fromStdString(node.Name));
    sysop_->setText(QString::fromStdString(node.Sysop));
    location_->setText(QString::fromStdString(node.Location));
    phone_->setText(QString::fromStdString(node.Phone));
    speed_->setText(QString::number(node.Speed));
    flags_->setText(QString::fromStdString(node.Flags));
    time_->setText(
        QString::fromStdString(OnlineTimeToText(OnlineTimeFromFlags(node.Flags, node.Addr, false))));
    // Times and commas only, made here from the flags: nothing a tooltip could read as markup.
    time_->setToolTip(QString::fromStdString(
        "Time (Local): " + OnlineTimeToText(OnlineTimeFromFlags(node.Flags, node.Addr, true))));
    status_->setText(QString::fromStdString(std::string(NodeKindName(node.Kind))));
}

void TNodeWizzardForm::ShowReferences(const TNodeWizzardRec& rec) {
    // Held throughout, as the ids are turned into names by looking into the configuration's own
    // collections.
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    ShowNames(atoms_, cfg.Events.get(), rec.Events, false);
    ShowNames(restDialup_, cfg.Restricts.get(), rec.Restricts, false);
    ShowNames(akaDialup_, cfg.Stations.get(), rec.Stations, false);
    ShowNames(restIp_, nullptr, {}, rec.InDaemonRestrict);
    ShowNames(akaIp_, nullptr, {}, rec.InIpAka);
}

// Merges the configuration, as another dialog left it, into the records being edited here. Each
// setting has three values: before from gathered_, mine from the record and now from the fresh
// gathering.
void TNodeWizzardForm::Regather() {
    StoreEdits();
    TNodeWizzardColl fresh;
    {
        TCfgLock lock;
        fresh.Gather(true);
    }
    for (int64_t i = 0; i < nodes_.Count(); ++i) {
        TNodeWizzardRec& rec = *nodes_.At(i);
        int64_t at;
        // A node no longer in the fresh gathering counts as having all its settings empty.
        const TNodeSettings now =
            fresh.SearchKey(rec.Addr, at) ? NodeSettingsOf(*fresh.At(at)) : TNodeSettings{};
        // For a node added here operator[] makes an empty entry, so whatever was typed for it
        // counts as edited.
        const TNodeSettings before = gathered_[rec.Addr];
        TNodeSettings mine = NodeSettingsOf(rec);
        // With before "a" and now "b", an untouched "a" becomes "b", while an edited "c" stays "c"
        // even though both sides changed.
        for (size_t s = 0; s < NodeSettingCount; ++s)
            if (mine[s] == before[s]) mine[s] = now[s];
        SetNodeSettings(rec, mine);
        // The next merge starts from the values just read, not from those of the opening.
        gathered_[rec.Addr] = now;
    }
    // Addresses that the other dialog gave settings to join the inspector.
    for (int64_t i = 0; i < fresh.Count(); ++i) {
        const TNodeWizzardRec& rec = *fresh.At(i);
        int64_t at;
        if (nodes_.SearchKey(rec.Addr, at)) continue;
        // Node makes the record for this address; with gathered_ set to the same values, the
        // settings count as unedited.
        SetNodeSettings(nodes_.Node(rec.Addr), NodeSettingsOf(rec));
        gathered_[rec.Addr] = NodeSettingsOf(rec);
    }
    {
        TCfgLock lock;
        nodes_.Gather(false);
    }
    const TNodeWizzardRec* current = shown_ >= 0 && shown_ < nodes_.Count() ? nodes_.At(shown_) : nullptr;
    const TFidoAddress select = current ? current->Addr : TFidoAddress{};
    FillNodeList(current ? &select : nullptr);
}

void TNodeWizzardForm::NewNode() {
    TFidoAddress addr;
    if (!InputSingleAddress(LngStr(LngNewNodeCaption), addr)) return;
    int64_t at;
    if (nodes_.SearchKey(addr, at)) {
        // Selecting it runs NodeChanged, which stores the text of the node left behind.
        node_->setCurrentIndex(int(at));
        ShowInfo(LngStr(LngNodeExists));
        return;
    }
    // Before the insertion, which can shift the records: with shown_ at 2 and the new node going
    // in at 1, index 2 would then name what was record 1.
    StoreEdits();
    nodes_.Node(addr);
    (void)nodes_.SearchKey(addr, at);
    {
        // Blocked because shown_ is still the old index; NodeChanged would store the fields under
        // it into a shifted record.
        QSignalBlocker quiet(node_);
        node_->insertItem(int(at), QString::fromStdString(FidoAddrStr(addr)));
        node_->setCurrentIndex(int(at));
    }
    ShowNode(int(at));
}

void TNodeWizzardForm::DeleteNode() {
    TNodeWizzardRec* rec = Current();
    if (!rec) return;
    const std::vector<std::string> users = NodeUsers(*rec);
    if (!users.empty()) {
        ShowError(FormatLng(LngRemoveNodeFirst, JoinNamesLng(users)));
        return;
    }
    // Text typed just now counts as a setting too, so it goes into the record before
    // NodeSettingNames looks.
    StoreEdits();
    const std::vector<std::string> settings = NodeSettingNames(*rec);
    const int index = node_->currentIndex();
    // A node without settings leaves the list with no question, no password and nothing to save.
    if (!settings.empty()) {
        if (!AskYesNo(FormatLng(LngAskDeleteNode, FidoAddrStr(rec->Addr), JoinNamesLng(settings)))) return;
        if (rec->Encrypted && !MasterPasswordPassed(this)) return;
        rec->Clear();
        rec->Encrypted = false;
        StoreNodeWizzard(nodes_, rec);
    }
    // rec belongs to nodes_, so its address is needed here before FreeAt destroys it.
    gathered_.erase(rec->Addr);
    nodes_.FreeAt(index);
    // Keeps the fields of the deleted node from being stored into its neighbour.
    shown_ = -1;
    {
        QSignalBlocker quiet(node_);
        node_->removeItem(index);
        // The node that moves up is shown, or the new last one: deleting index 2 of three gives
        // min(2, 1) = 1.
        if (nodes_.Count() > 0) node_->setCurrentIndex(std::min(index, int(nodes_.Count()) - 1));
    }
    ShowNode(node_->currentIndex());
    // settings was listed before the record was cleared, so it still tells whether the
    // configuration changed.
    if (!settings.empty()) SaveOrExit();
}

// The other dialogs work on the configuration, not on the records here. StoreEdits puts the typed
// text into the records first, and Regather merges only when the dialog reports true; EditEvents
// and EditDaemon do the same.
void TNodeWizzardForm::EditDialup(int page) {
    StoreEdits();
    if (ConfigureDialup(page, this)) Regather();
}

void TNodeWizzardForm::EditEvents() {
    StoreEdits();
    if (ConfigureEvents(this)) Regather();
}

void TNodeWizzardForm::EditDaemon(int page) {
    StoreEdits();
    if (ConfigureIPDaemon(page, this)) Regather();
}

void TNodeWizzardForm::EditOverride(QLineEdit* edit, TOvrKind kind) {
    const TNodeWizzardRec* rec = Current();
    if (!rec) return;
    std::string error, badWay;
    std::unique_ptr<TColl> ways = ParseOverride(Trimmed(edit), &error, &badWay, kind == TOvrKind::Dialup);
    // Text that does not parse stays as it is; the message carries badWay as its caption.
    if (!ways) {
        MsgBoxCaption(error, MbOk | MbIconExclamation, 0, badWay);
        return;
    }
    // The editor changes the text only: the inspector's OK is what stores it.
    if (EditNodeOverrides(*ways, kind, rec->Addr, this))
        edit->setText(QString::fromStdString(OvrCollToText(*ways)));
}

void TNodeWizzardForm::SetLinkKey(bool change) {
    TNodeWizzardRec* rec = Current();
    if (!rec) return;
    const std::string addr = FidoAddrStr(rec->Addr);
    // The buttons are enabled to match the record, so a mismatch here is a broken rule of the
    // program and not something the user did.
    if (change && !rec->Encrypted) GlobalFail("%s is not encrypted", addr);
    if (!change && rec->Encrypted) GlobalFail("%s is already encrypted", addr);
    if (!MasterPasswordPassed(this)) return;
    TCfgKey key{};
    if (!InputNewPassword(key, FormatLng(change ? LngChangeLinkPassword : LngSetUpLinkPassword, addr), true,
                          EncryptedLinksHelpContext, this))
        return;
    {
        // Taken only after both dialogs have closed. An existing entry gets the new key; otherwise
        // one is added, with the collection itself made on first use.
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        if (!cfg.EncryptedNodes) cfg.EncryptedNodes = std::make_unique<TEncryptedNodeColl>();
        if (TEncryptedNodeData* link = cfg.EncryptedNodes->Find(rec->Addr)) {
            link->Key = key;
        } else {
            auto added = std::make_unique<TEncryptedNodeData>();
            added->Addr = rec->Addr;
            added->Key = key;
            (void)cfg.EncryptedNodes->Insert(std::move(added));
        }
    }
    // The link holds its own copy of the key by now, so the local one is erased.
    WipeMemory(key.data(), key.size());
    LinksSaved();
}

void TNodeWizzardForm::LinksSaved() {
    // Link changes are written straight away, so cancelling the inspector later does not take them
    // back. If saving fails the program is asked to exit.
    if (!SaveConfig(0)) {
        RequestExit();
        return;
    }
    // ShowNode refills the fields from the record, so the typed text has to be in it first.
    StoreEdits();
    {
        TCfgLock lock;
        nodes_.Gather(false);
    }
    ShowNode(node_->currentIndex());
}

void TNodeWizzardForm::RemoveEncryption() {
    TNodeWizzardRec* rec = Current();
    if (!rec) return;
    if (!rec->Encrypted) GlobalFail("%s is not encrypted", FidoAddrStr(rec->Addr));
    if (!MasterPasswordPassed(this)) return;
    if (!AskYesNo(FormatLng(LngAskRemoveEncryption, FidoAddrStr(rec->Addr)))) return;
    {
        TCfgLock lock;
        if (TEncryptedNodeColl* links = Cfg().EncryptedNodes.get()) {
            int64_t at;
            if (links->SearchKey(rec->Addr, at)) links->FreeAt(at);
        }
    }
    LinksSaved();
}

std::optional<TBadItem> TNodeWizzardForm::FirstBadItem() {
    // Puts the last node's text into its record, so that the check below and Commit see it.
    StoreEdits();
    for (int64_t i = 0; i < nodes_.Count(); ++i) {
        const std::string error = NodeSettingsError(*nodes_.At(i));
        if (error.empty()) continue;
        node_->setCurrentIndex(int(i));
        return TBadItem{node_, error};
    }
    return std::nullopt;
}

void TNodeWizzardForm::Commit() {
    // Reads the records and not the fields, and so relies on StoreEdits in FirstBadItem having
    // run. No single node is given, unlike in DeleteNode.
    StoreNodeWizzard(nodes_, nullptr);
    SaveOrExit();
}

bool InspectNodes(QWidget* parent) {
    TNodeWizzardForm form(parent);
    if (!RunModal(form)) return false;
    // Posted only after OK, when Commit has stored the new settings.
    PostMainMsg(WM_REVALIDATE_POLLS);
    return true;
}
