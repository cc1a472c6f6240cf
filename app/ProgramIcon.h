#pragma once
// The program's icon, drawn rather than shipped as a picture: the windows and the tray icon show
// it. Without one the tray shows an empty place that nobody can find to bring the window back.

#include <QIcon>

// Needs the application object.
QIcon ProgramIcon();
