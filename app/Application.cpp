/*
 * Creates the Qt application, gives it the program icon and passes its ownership to the caller.
 */
#include "app/Application.h"

#include <clocale>

#include "app/ProgramIcon.h"

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    app->setWindowIcon(ProgramIcon());
    std::setlocale(LC_NUMERIC, "C");
    return app;
}
