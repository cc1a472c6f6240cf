/*
 * Checks how form texts reach the widgets of a window, both from the built-in language tables
 * through TranslateForm and from texts written in the test through ParseFormText and
 * ApplyFormText. In such a text the first line is the window caption and each further line is an
 * object name followed by its texts, split by bars. The tests build small forms with named
 * widgets, apply a text and read the widgets back, including the cases of too few and too many
 * texts. The language is global, so the fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "config/ini/MemVorIni.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/text/GlobalFail.h"
#include "resources/LngIds.h"
#include "widgets/TranslateForm.h"

namespace {

// One application object for the whole program, made only when no other test made one.
class QtEnvironment : public ::testing::Environment {
public:
    // With an application already there app_ stays empty, and TearDown then leaves the other one
    // alone. The platform is set before the constructor, which is where Qt reads it.
    void SetUp() override {
        if (QApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps referring to argc and argv for its whole life, so they are members rather
    // than locals. They stand before app_ because members are destroyed in reverse order: the
    // application goes first. The name takes 15 characters and the closing zero, filling the 16.
    int argc_ = 1;
    char name_[16] = "kelvo_tests_app";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Initialised before main, so the environment is registered before the tests run. GoogleTest owns
// the object and deletes it.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The parent owns the new widget. The object name is what a line of the form text is matched
// against; a parent without a layout simply gets a child.
template <typename T> T* Add(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    if (parent->layout()) parent->layout()->addWidget(widget);
    return widget;
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The attach status form as its dialog builds it: two radio groups and three buttons.
struct AttachStatusForm {
    QWidget form;
    QGroupBox* attach;
    QGroupBox* onSent;
    QList<QRadioButton*> attachItems;
    QList<QRadioButton*> onSentItems;
    QPushButton* ok;

    AttachStatusForm() {
        form.setLayout(new QVBoxLayout);
        attach = Add<QGroupBox>(&form, "bAttach");
        attach->setLayout(new QVBoxLayout);
        // The radio buttons have no names, so no line can address them; their texts follow the
        // title in the line of their group, in the order they were added.
        for (int i = 0; i < 5; ++i) attachItems << Add<QRadioButton>(attach, "");
        onSent = Add<QGroupBox>(&form, "bOnSent");
        onSent->setLayout(new QVBoxLayout);
        for (int i = 0; i < 3; ++i) onSentItems << Add<QRadioButton>(onSent, "");
        ok = Add<QPushButton>(&form, "bOK");
        Add<QPushButton>(&form, "bCancel");
        Add<QPushButton>(&form, "bHelp");
    }
};

class TranslateFormTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops in Russian does not pass that on to
    // the next one.
    void TearDown() override { SetLanguage(0); }
};

} // namespace

TEST_F(TranslateFormTest, FormTextFollowsTheLanguageSwitch) {
    AttachStatusForm f;
    TranslateForm(&f.form, LngFormAttachStatus);
    EXPECT_EQ(f.form.windowTitle(), "Attach Status");
    EXPECT_EQ(f.attach->title(), "Attach status");
    EXPECT_EQ(f.attachItems[0]->text(), "&Hold");
    // In Qt's notation the double ampersand shows as one "&", and the single one before P marks
    // the shortcut key.
    EXPECT_EQ(f.attachItems[4]->text(), "Crash && &Poll");
    EXPECT_EQ(f.onSentItems[2]->text(), "Truncate");
    EXPECT_EQ(f.ok->text(), "OK");

    SetLanguage(1);
    TranslateForm(&f.form, LngFormAttachStatus);
    EXPECT_EQ(f.form.windowTitle(), Text("Статус прикрепления"));
    EXPECT_EQ(f.attachItems[0]->text(), Text("&Задержанный"));
    EXPECT_EQ(f.onSentItems[1]->text(), Text("Удалить"));
    EXPECT_EQ(f.form.findChild<QPushButton*>("bCancel")->text(), Text("Отмена"));

    // The same form goes back to English, which shows that a translation does not depend on the
    // texts a previous one left.
    SetLanguage(0);
    TranslateForm(&f.form, LngFormAttachStatus);
    EXPECT_EQ(f.onSentItems[1]->text(), "Kill");
    EXPECT_EQ(f.form.findChild<QPushButton*>("bCancel")->text(), "Cancel");
}

TEST_F(TranslateFormTest, EachComponentClassTakesItsTexts) {
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu("x");
    menu->setObjectName("mFile");
    // A menu and its action do not go through Add, so their names are set by hand.
    QAction* open = menu->addAction("x");
    open->setObjectName("miOpen");

    auto* central = new QWidget(&window);
    central->setLayout(new QVBoxLayout);
    window.setCentralWidget(central);
    auto* label = Add<QLabel>(central, "lName");
    auto* check = Add<QCheckBox>(central, "cbFast");
    auto* plainBox = Add<QGroupBox>(central, "gbPlain");
    auto* tabs = Add<QTabWidget>(central, "pcMain");
    for (int i = 0; i < 3; ++i) tabs->addTab(new QWidget, "x");
    auto* tree = Add<QTreeWidget>(central, "lvList");
    tree->setColumnCount(3);
    auto* table = Add<QTableWidget>(central, "twGrid");
    table->setColumnCount(2);
    auto* header = new QHeaderView(Qt::Horizontal, central);
    header->setObjectName("hcHeader");
    // A bare QHeaderView keeps no texts itself; they are stored in its model, which therefore
    // needs three columns here and is read back below.
    QStandardItemModel model(0, 3);
    header->setModel(&model);
    auto* combo = Add<QComboBox>(central, "cbKind");
    combo->addItems({"one", "two", "three"});

    // The lines hold uneven counts on purpose. The label and the plain group box take their first
    // text and pass over the rest; pcMain has two texts for three tabs, so the third keeps "x";
    // the last line names no widget and is skipped.
    ApplyFormText(&window, ParseFormText("Main\n"
                                         "mFile|&File\n"
                                         "miOpen|&Open\n"
                                         "lName|&Name|ignored\n"
                                         "cbFast|&Fast\n"
                                         "gbPlain|Plain|left over\n"
                                         "pcMain|General|Events\n"
                                         "lvList|Name|Cron|Duration\n"
                                         "twGrid|Node\n"
                                         "hcHeader|Outbound|Size|Type\n"
                                         "cbKind|unused|A|B\n"
                                         "noSuchComponent|Whatever"));

    EXPECT_EQ(window.windowTitle(), "Main");
    EXPECT_EQ(menu->title(), "&File");
    EXPECT_EQ(open->text(), "&Open");
    EXPECT_EQ(label->text(), "&Name");
    EXPECT_EQ(check->text(), "&Fast");
    EXPECT_EQ(plainBox->title(), "Plain");
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(tabs->tabText(1), "Events");
    EXPECT_EQ(tabs->tabText(2), "x");
    EXPECT_EQ(tree->headerItem()->text(2), "Duration");
    // A QTableWidget has no header item for a column until one is set, so this also shows that
    // applying the text made it.
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Node");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Type");
    ASSERT_EQ(combo->count(), 3);
    // The first text after a combo's name is not an item: "unused" is skipped, A and B replace
    // entries 0 and 1, and "three" stays for want of a third.
    EXPECT_EQ(combo->itemText(0), "A");
    EXPECT_EQ(combo->itemText(1), "B");
    EXPECT_EQ(combo->itemText(2), "three");
}

TEST_F(TranslateFormTest, ComboItemsAreReplacedNeverAdded) {
    QWidget form;
    auto* combo = Add<QComboBox>(&form, "cbPort");
    combo->addItems({"COM1", "COM2"});
    // The empty field is the skipped first text. A and B replace COM1 and COM2; C and D have no
    // entry and are dropped without an error, unlike surplus tab or radio button texts.
    ApplyFormText(&form, ParseFormText("Port\ncbPort||A|B|C|D"));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "B");
}

TEST_F(TranslateFormTest, OneLineOnlySetsTheCaption) {
    QWidget form;
    auto* label = Add<QLabel>(&form, "lName");
    label->setText("as designed");
    ApplyFormText(&form, ParseFormText("Caption only"));
    EXPECT_EQ(form.windowTitle(), "Caption only");
    EXPECT_EQ(label->text(), "as designed");
}

TEST_F(TranslateFormTest, MoreTextsThanEntriesIsAnErrorOfTheTable) {
    QWidget form;
    auto* tabs = Add<QTabWidget>(&form, "pcMain");
    tabs->addTab(new QWidget, "x");
    // Two texts for one tab: the surplus throws.
    EXPECT_THROW(ApplyFormText(&form, ParseFormText("F\npcMain|One|Two")), EGlobalFailure);

    AttachStatusForm f;
    // "On sent" is the title, which leaves four texts for the group's three radio buttons.
    EXPECT_THROW(ApplyFormText(&f.form, ParseFormText("F\nbOnSent|On sent|1|2|3|4")), EGlobalFailure);
}
