/*
 * Turns the terminal's echo off around one getline and puts the saved settings back whether or not
 * a line came; piped input is read as it is.
 */
#include "platform/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace plat {

bool ReadSecretLine(std::string& line) {
    termios saved{};
    bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the line is ended here.
        std::cerr << '\n';
    }
    return got;
}

} // namespace plat
