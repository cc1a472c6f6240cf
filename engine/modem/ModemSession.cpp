/*
 * Collects modem text along with an upper-case copy, changing both strings in step so that an
 * offset found in one fits the other.
 */
#include "engine/modem/ModemSession.h"

#include "config/records/DialupRecs.h"
#include "core/text/StrUtil.h"

void TResponseBuffer::Append(std::string_view text) {
    text_.append(text);
    upper_.append(UpperCase(text));
    // One character past Limit, at 131201, the oldest 65601 go and 65600 stay.
    if (text_.size() > Limit) Erase(text_.size() - Keep);
}

void TResponseBuffer::Erase(size_t n) {
    text_.erase(0, n);
    upper_.erase(0, n);
}

void TResponseBuffer::Clear() {
    text_.clear();
    upper_.clear();
}

void TResponseBuffer::NormaliseLineEnds() {
    if (text_.find('\r') == std::string::npos) return;
    std::string out;
    out.reserve(text_.size());
    for (size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] != '\r') {
            out += text_[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
    }
    text_ = std::move(out);
    upper_ = UpperCase(text_);
}

// Defined here, where DialupRecs.h is included, because destroying the unique_ptr needs the
// complete TModemRec.
TModemSessionData::TModemSessionData() = default;
TModemSessionData::~TModemSessionData() = default;
