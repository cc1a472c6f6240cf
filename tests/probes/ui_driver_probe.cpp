// The program itself, with a driver that answers its dialogs on the offscreen platform from the
// script in $KELVO_UI_SCRIPT. One step a line, "FORM ACTION COMPONENT [VALUE]", forms and
// components by object name; each step waits until FORM is shown. Actions: "text" (an edit gets
// VALUE, the rest of the line), "check" (a box or radio button, VALUE 0 or 1), "index" (a combo
// box's item VALUE), "click" (a button), "trigger" (a menu item), "cell" (a table's cell: VALUE
// is "ROW COLUMN TEXT", counted from 0 over the data cells), "gridcell" (a grid's cell by the
// grid's own coordinates, fixed rows and columns counted: VALUE "COL ROW TEXT").

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Application.h"
#include "app/ComeOn.h"
#include "platform/Signals.h"
#include "platform/StdDescriptors.h"
#include "widgets/AdvGrid.h"

namespace {

struct TStep {
    std::string Form, Action, Component, Value;
};

std::deque<TStep> ReadScript(const char* file) {
    std::deque<TStep> steps;
    std::ifstream in(file ? file : "");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        TStep step;
        if (!(words >> step.Form >> step.Action >> step.Component)) continue;
        std::getline(words >> std::ws, step.Value);
        steps.push_back(step);
    }
    return steps;
}

QWidget* ShownForm(const std::string& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName().toStdString() == name) return widget;
    return nullptr;
}

// False while the step's form is not shown yet.
bool Apply(const TStep& step) {
    QWidget* form = ShownForm(step.Form);
    if (!form) return false;
    QObject* component = form->findChild<QObject*>(QString::fromStdString(step.Component));
    if (!component) {
        std::fprintf(stderr, "ui driver: %s has no %s\n", step.Form.c_str(), step.Component.c_str());
        std::exit(3);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(component); edit && step.Action == "text")
        edit->setText(QString::fromStdString(step.Value));
    else if (auto* combo = qobject_cast<QComboBox*>(component); combo && step.Action == "index")
        combo->setCurrentIndex(std::atoi(step.Value.c_str()));
    else if (auto* button = qobject_cast<QAbstractButton*>(component); button && step.Action == "check") {
        if (button->isChecked() != (step.Value == "1")) button->click();
    } else if (button && step.Action == "click")
        // Queued: a click that opens a modal dialog must not hold up the driver's timer.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    else if (auto* action = qobject_cast<QAction*>(component); action && step.Action == "trigger")
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    else if (auto* view = qobject_cast<QAbstractItemView*>(component); view && step.Action == "cell") {
        std::istringstream value(step.Value);
        int row = 0, col = 0;
        std::string text;
        value >> row >> col;
        std::getline(value >> std::ws, text);
        view->model()->setData(view->model()->index(row, col), QString::fromStdString(text), Qt::EditRole);
    } else if (auto* grid = dynamic_cast<TAdvGrid*>(component); grid && step.Action == "gridcell") {
        std::istringstream words(step.Value);
        int col = 0, row = 0;
        std::string text;
        words >> col >> row;
        std::getline(words >> std::ws, text);
        grid->SetCellText(col, row, text);
    } else {
        std::fprintf(stderr, "ui driver: cannot %s %s\n", step.Action.c_str(), step.Component.c_str());
        std::exit(3);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    plat::OpenNullOnClosedStandardDescriptors();
    plat::TerminationRequestHandle();
    auto app = CreateApplication(argc, argv);
    AnsweredWithoutDisplay = true;
    std::deque<TStep> steps = ReadScript(std::getenv("KELVO_UI_SCRIPT"));
    QTimer driver;
    // A step runs from the timer, never inside the one before it: a click may open a modal loop.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!steps.empty() && Apply(steps.front())) steps.pop_front();
    });
    driver.start(20);
    return StartMailer(argc, argv);
}
