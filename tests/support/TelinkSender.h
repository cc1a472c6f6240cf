#pragma once
// A scripted FTS-0001 sender on one end of a descriptor: Telink header blocks (SYN, checksum) or
// a SEAlink-style SOH block 0, CRC data blocks and EOT, resending a block when the ACK does not
// come. It stands in for the mail programs that call with FTS-0001 only.

#include <cstdint>
#include <string>
#include <vector>

struct TTelinkFile {
    std::string Name;
    std::string Data;
    uint16_t DosDate = 0x5A8F; // 2025-04-15
    uint16_t DosTime = 0x6000; // 12:00:00
    // Announced size; -1: the size of Data.
    int64_t AnnouncedSize = -1;
};

struct TTelinkOptions {
    bool SeaLinkBlock0 = false;
    std::string ProgramName = "ScriptSend 1.0";
    // How long to wait for an ACK before sending a block again.
    int AckTimeoutMs = 400;
    int MaxTries = 10;
    // How long to wait for the receiver's "C".
    int StartTimeoutMs = 15000;
};

// The 128-byte blocks as they go on the wire.
std::string TelinkHeaderBlock(const TTelinkFile& file, const std::string& programName);
std::string SeaLinkBlock0(const TTelinkFile& file, const std::string& programName);
std::string DataBlock(uint8_t number, std::string_view data);

class TTelinkSender {
public:
    TTelinkSender(int fd, std::vector<TTelinkFile> files, TTelinkOptions options = {});

    // Sends every file and the final EOT; false with Error set when the receiver failed to answer.
    bool Run();

    std::string Error;
    // Every byte the receiver sent, whatever the sender made of it.
    std::string Received;
    // Blocks sent again because no ACK came.
    int Resends = 0;

private:
    bool WaitForC();
    // Sends the block until an ACK comes.
    bool SendAcked(const std::string& block, const char* what);
    // The next byte within timeoutMs, -1 on time-out, -2 when the line is gone.
    int ReadByte(int timeoutMs);
    bool WriteAll(const std::string& bytes);

    int fd_;
    std::vector<TTelinkFile> files_;
    TTelinkOptions options_;
};
