#pragma once
// The TIFF file of a fax call: every page one directory with one CCITT T.4 strip, in the
// little-endian layout that fax viewers of Class F files read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Streams.h"
#include "engine/fax/FaxPage.h"

struct TFaxTiffInfo {
    // The modem's name (Make).
    std::string Make;
    // The computer's name (HostComputer); empty leaves the entry out.
    std::string Host;
};

// The width a page is written with: its own, else its widest decoded line, else 1728 (a
// directory without ImageWidth is no image to libtiff).
int32_t TiffPageWidth(const TFaxPage& page);

// Writes the pages (each with at least one line) to the empty stream. False on a short write or
// a failed seek.
[[nodiscard]] bool WriteFaxTiffPages(TxStream& file, const std::vector<std::unique_ptr<TFaxPage>>& pages,
                                     const TFaxTiffInfo& info);
