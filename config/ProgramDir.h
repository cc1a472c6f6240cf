#pragma once
// The directory of the program file, with a trailing "/". Stands in until the base library
// offers the same routine.

#include <string>

std::string ProgramDirectory();
