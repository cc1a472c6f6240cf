#pragma once
// One fax call on a line: what the modem has reported, the page being read with its DLE
// unstuffing, and the pages kept for the TIFF file.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/TObject.h"
#include "core/io/MemStreams.h"
#include "engine/fax/FaxPage.h"

class TAbstractLogger;

// What a response line was.
enum class TFaxLine { Echo, Fcon, Fco, Dcs, Hangup, Pts, StationId, Et, Connect, Error, Ok, Other };

// The parts of the modem's record a fax call uses.
struct TFaxModemSettings {
    std::string Name;
    uint8_t Options = 0;
    // The program run on each received file; empty for none.
    std::string FaxProgram;
};

class TFaxmodem : public TObject {
public:
    static constexpr size_t BufferSize = 4096;
    // A page that grows past this is no page: the sender never ended it.
    static constexpr int64_t MaxPageBytes = int64_t{16} << 20;

    std::vector<std::unique_ptr<TFaxPage>> Pages;
    // Unix seconds, UTC.
    uint32_t PageStart = 0;
    std::array<uint8_t, BufferSize> Buffer{};
    uint32_t BufferCount = 0;

    bool StationIdLogged = false;
    bool DcdChecked = false;
    bool DlePending = false;
    bool DcsReceived = false;
    bool Class20 = false;
    bool FcoSeen = false;
    bool FconSeen = false;
    bool ConnectSeen = false;
    bool OkSeen = false;
    bool ErrorSeen = false;

    std::unique_ptr<TxMemoryStream> PageStream;
    std::string FileName;
    std::string StationId;
    int32_t HangupCode = -1;
    // +FPTS: page status, lines, bad lines, consecutive bad lines.
    std::array<int32_t, 4> Pts{-1, -1, -1, -1};
    int32_t EtCode = -1;
    TDcsValues Dcs = NoDcsValues;
    int32_t PageCount = 0;

    // The modem's text not yet taken as lines, and the directory the file goes to.
    std::string Responses;
    std::string FaxDir;
    TFaxModemSettings Modem;
    int64_t PageCap = MaxPageBytes;
    // The bytes the modem sent for the page being read, escapes included.
    int64_t PageSent = 0;

    // The next complete line of the responses, taken out with its line end; empty lines are
    // skipped. Nothing while no complete line is there.
    std::optional<std::string> NextLine();
    // Takes what one response line reports, in either class.
    TFaxLine ParseLine(const std::string& line);

    // One byte of page data as the modem sends it; true at the end of the page (DLE ETX). A full
    // buffer goes to the page stream.
    bool PageByte(uint8_t b);
    // The buffer to the page stream.
    void FlushBuffer();
    // The page read so far, buffer included.
    int64_t PageBytes() const;

    // Checks the page in both bit orders, keeps the better one and frees the stream. A page
    // without data or without a line is not kept ("Empty page").
    void KeepPage(TAbstractLogger& logger);
};
