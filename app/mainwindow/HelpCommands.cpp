// Help -> Help Language: which language's user guide Help Topics and F1 open.

#include <QAction>
#include <QMenu>

#include <string_view>

#include "app/HelpLanguage.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/ini/RegSwitches.h"
#include "core/ui/HelpFiles.h"

namespace {

struct THelpLanguageItem {
    const char* Name;
    std::string_view Code;
    int Lcid;
    // The index of the code in HelpFilesPresent.
    size_t Present;
};

constexpr THelpLanguageItem helpLanguageItems[] = {
    {"hlEnglish", "eng", 2057, 1}, {"hlRussian", "rus", 25, 0}, {"hlDutch", "dut", 2067, 4},
    {"hlSpanish", "spa", 1034, 5}, {"hlDanish", "dan", 6, 3},   {"hlGerman", "ger", 3079, 2},
};

// An item is offered when its guide exists, the chosen one is checked; without any guide there
// is no help to open.
void ShowHelpLanguage(QWidget* form) {
    for (const THelpLanguageItem& item : helpLanguageItems) {
        QAction* action = FormAction(form, item.Name);
        action->setEnabled(HelpFilesPresent[item.Present]);
        action->setChecked(HelpLcid == item.Lcid);
    }
    FormAction(form, "mhContents")->setEnabled(HelpLcid != 0);
    FormAction(form, "mhLanguageItem")->setEnabled(HelpLcid != 0);
}

} // namespace

void TMailerForm::ConnectHelpLanguageCommands() {
    for (const THelpLanguageItem& item : helpLanguageItems)
        connect(FormAction(this, item.Name), &QAction::triggered, this, [&item] {
            HelpFile = HelpFileName(item.Code);
            HelpLcid = item.Lcid;
            (void)SetHelpLng(item.Code);
            for (TMailerForm* form : MailerForms()) ShowHelpLanguage(form);
        });
    ShowHelpLanguage(this);
}
