#include "app/Application.h"

#include <clocale>

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}
