#include "app/ProgramTitle.h"

#include <QCoreApplication>

#include "app/MlrForm.h"
#include "engine/Mailer.h"

namespace {

TTrayTextSink traySink;

} // namespace

void SetTrayTextSink(TTrayTextSink sink) {
    traySink = std::move(sink);
}

void ShowProgramTitle(const TProgramTitle& title) {
    // The program's own title; the window keeps its caption, which names its view.
    QCoreApplication::setApplicationName(QString::fromStdString(title.Title));
    if (traySink && MainFormExists()) traySink(title.Hint, title.Balloon);
}
