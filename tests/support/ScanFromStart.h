#pragma once
// The reference for the handshake scanner's incremental work: a scanner that has seen nothing
// yet looks at the whole text, so one made afresh for each call scans as if every byte were new.
// Cuts what it consumed off text.

#include <string>

#include "core/ftn/HandshakeScanner.h"

inline TEmsiSeqKind ScanFromStart(std::string& text) {
    THandshakeScanner scanner;
    scanner.Append(text);
    const TEmsiSeqKind kind = scanner.Scan();
    text = std::string(scanner.Text());
    return kind;
}
