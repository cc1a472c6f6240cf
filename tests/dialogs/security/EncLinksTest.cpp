/*
 * Exercises the list of encrypted links by clicking its buttons and then reading the configuration
 * back from its file. Adding a link opens an address box and then a password form, so the helpers
 * register an answer for each by form name before the click. Yes and No questions take their
 * answers from Ui.Answers. Since keys are stored instead of passwords, a check derives the key
 * from the expected password and compares the two.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "config/store/CfgCipher.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "dialogs/security/EncLinks.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/HistoryLine.h"

namespace {

class EncryptedLinks : public DialupTest {
protected:
    static QListWidget* List(QWidget* form) { return Part<QListWidget>(form, "lbLinks"); }
    static QStringList Shown(QWidget* form) {
        QStringList texts;
        for (int i = 0; i < List(form)->count(); ++i) texts << List(form)->item(i)->text();
        return texts;
    }
    static void Address(const char* text) {
        OnModal("FidoAddressInput", [text](QWidget* box) {
            Part<THistoryLine>(box, "hlAddress")->setEditText(text);
            Click(box, "bOK");
        });
    }
    // Both fields get the same text because the form refuses a password that differs from its
    // confirmation.
    static void NewPassword(const char* password) {
        OnModal("NewPwdInputForm", [password](QWidget* form) {
            Part<QLineEdit>(form, "eNewPassword")->setText(password);
            Part<QLineEdit>(form, "eConfirm")->setText(password);
            Click(form, "bOK");
        });
    }
    static TCfgKey KeyOf(const std::string& password) {
        TCfgKey key{};
        MasterKeyFromPassword(password, key);
        return key;
    }
    // The key stored for the address, as a new run reads it.
    std::optional<TCfgKey> StoredKey(const TFidoAddress& addr) {
        // Reloading first discards what is only in memory, so a change that was not saved cannot
        // pass.
        Reload();
        TCfgLock lock;
        const TEncryptedNodeData* link = Cfg().EncryptedNodes->Find(addr);
        // An empty result means that no link exists for the address, which keeps a removed link
        // apart from one with some other key. The key is copied out while the lock is still held.
        if (!link) return std::nullopt;
        return link->Key;
    }
};

TEST_F(EncryptedLinks, AddChangeAndRemoveAreSavedAtOnce) {
    const TFidoAddress node{2, 5020, 1, 0};
    {
        // Each step has a form of its own in a block, so the form is gone before StoredKey reloads
        // the configuration under it.
        TEncryptedLinksForm form;
        form.show();
        EXPECT_TRUE(Shown(&form).isEmpty());
        EXPECT_FALSE(Part<QPushButton>(&form, "bChange")->isEnabled());
        EXPECT_FALSE(Part<QPushButton>(&form, "bSort")->isEnabled());

        Address("2:5020/1");
        NewPassword("linkpass");
        Click(&form, "bAdd");
        EXPECT_EQ(Shown(&form), QStringList{"2:5020/1"});
        EXPECT_TRUE(Part<QPushButton>(&form, "bRemove")->isEnabled());
    }
    EXPECT_EQ(StoredKey(node), KeyOf("linkpass"));

    {
        TEncryptedLinksForm form;
        form.show();
        // An address listed already offers to change its password.
        Ui.Answers = {IdYes};
        Address("2:5020/1");
        NewPassword("otherpass");
        Click(&form, "bAdd");
        // Boxes are not cleared between the steps, so a count of 1 also proves that the first, new
        // address was added without a question.
        ASSERT_EQ(Ui.Boxes.size(), 1u);
        EXPECT_EQ(Ui.Boxes[0].Text, FormatLng(LngLinkAlreadyListed, "2:5020/1", "2:5020/1"));
        EXPECT_EQ(Shown(&form), QStringList{"2:5020/1"});
    }
    EXPECT_EQ(StoredKey(node), KeyOf("otherpass"));

    {
        TEncryptedLinksForm form;
        form.show();
        // No address is prepared: the change applies to the link already in the list and asks only
        // for a password.
        NewPassword("thirdpass");
        Click(&form, "bChange");
    }
    EXPECT_EQ(StoredKey(node), KeyOf("thirdpass"));

    {
        TEncryptedLinksForm form;
        form.show();
        // Answers are used in order: the first click gets No and the link stays, the second gets
        // Yes and it goes.
        Ui.Answers = {IdNo, IdYes};
        Click(&form, "bRemove");
        EXPECT_EQ(Shown(&form), QStringList{"2:5020/1"});
        Click(&form, "bRemove");
        EXPECT_TRUE(Shown(&form).isEmpty());
        EXPECT_EQ(Ui.Boxes.back().Text, FormatLng(LngRemoveLinkEncryption, "2:5020/1"));
    }
    EXPECT_EQ(StoredKey(node), std::nullopt);
}

TEST_F(EncryptedLinks, ACancelledPasswordAddsNothingAndTheListIsInAddressOrder) {
    {
        // The links are inserted with the higher address first. Both are in zone 2, so net 50 has
        // to come before net 5020 in the list.
        TCfgLock lock;
        for (const TFidoAddress& addr : {TFidoAddress{2, 5020, 100, 0}, TFidoAddress{2, 50, 1, 0}}) {
            auto link = std::make_unique<TEncryptedNodeData>();
            link->Addr = addr;
            link->Key = KeyOf("whatever");
            (void)Cfg().EncryptedNodes->Insert(std::move(link));
        }
    }
    TEncryptedLinksForm form;
    form.show();
    EXPECT_EQ(Shown(&form), (QStringList{"2:50/1", "2:5020/100"}));
    EXPECT_TRUE(Part<QPushButton>(&form, "bSort")->isEnabled());
    // The address is accepted and only the password is cancelled, so a link added too early,
    // before its key is known, would show up here.
    Address("1:1/1");
    OnModal("NewPwdInputForm", [](QWidget* input) { Click(input, "bCancel"); });
    Click(&form, "bAdd");
    EXPECT_EQ(Shown(&form), (QStringList{"2:50/1", "2:5020/100"}));
}

} // namespace
