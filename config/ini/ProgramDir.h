#pragma once
// The program directory as the defaults of mailer.ini use it: with a trailing "/".

#include <string>

std::string ProgramDirectory();
