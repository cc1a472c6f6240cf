#pragma once
// A line of text posted to the main window (the log views of the polls and the daemon).

#include <string>

#include "core/base/TObject.h"

class TStringHolder : public TObject {
public:
    explicit TStringHolder(std::string text) : Text(std::move(text)) {}
    std::string Text;
};
