#pragma once
// The application object of the program.

#include <QApplication>

#include <memory>

// Made before anything else of the GUI. Qt sets the C library's numeric locale from the
// environment; it is put back to "C" here, so that numbers print with a full stop everywhere.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);
