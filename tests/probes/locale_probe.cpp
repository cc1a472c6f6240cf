// Writes a byte count and a floating value, the way the program prints them once its application
// object is made, into the file $PROBE_OUT; with "raw" the object is made without the program's
// routine, to show what the environment's locale alone would give.

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/Application.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"

int main(int argc, char** argv) {
    bool raw = argc > 1 && std::strcmp(argv[1], "raw") == 0;
    std::unique_ptr<QApplication> app =
        raw ? std::make_unique<QApplication>(argc, argv) : CreateApplication(argc, argv);
    const char* out = std::getenv("PROBE_OUT");
    if (!out) return 2;
    std::ofstream(out) << SizeToStr(1536) << " " << Format("%.1f", 1.5);
    return 0;
}
