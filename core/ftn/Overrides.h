#pragma once
// Node overrides: blank-separated ways, each a direct item (a phone number, a dotted IP address
// or a quoted host name) or the address of a nodelist entry that supplies it, followed by
// ","-separated flags.

#include <memory>
#include <string>
#include <string_view>

#include "core/coll/Collections.h"
#include "core/ftn/FidoAddress.h"
#include "core/io/StoredObject.h"

class TOvrData : public TAdvCpOnlyObject {
public:
    // Empty when the way names a nodelist entry.
    std::string Direct;
    // The way's flags joined by ",".
    std::string Flags;
    // The nodelist entry whose phone or IP field supplies the way when Direct is empty.
    TFidoAddress Addr;

    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TOvrData>(*this); }
};

// A collection of TOvrData (an empty text gives an empty one), or nil with the message of the
// first fault in errText and the way that holds it in badWay. dialup selects the setup: the
// dial-up node overrides or the TCP/IP node overrides.
std::unique_ptr<TColl> ParseOverride(std::string_view text, std::string* errText, std::string* badWay,
                                     bool dialup);
// True when the text parses; else the two texts as ParseOverride gives them.
bool CheckOverride(std::string_view text, bool dialup, std::string* badWay, std::string* errText);
// Each way as its direct item or address, then "," and its flags; ways joined by one blank.
std::string OvrCollToText(const TColl& coll);
