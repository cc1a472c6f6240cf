#pragma once
// The modem's end of the modem-lines channel (plat::ModemLineChannel): a Unix socket on which it
// tells the serial port its lines and hears DTR. One port at a time: a port that connects again
// (it was closed and opened) replaces the one before. A port that goes away drops DTR, unless it
// said that its close keeps DTR; the next port finds DTR as the last one left it. Used by the
// simulator's thread only.

#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

class TModemLinesServer {
public:
    // Listens at path (an old socket file there is replaced); throws when it cannot.
    explicit TModemLinesServer(std::string path);
    ~TModemLinesServer();
    TModemLinesServer(const TModemLinesServer&) = delete;
    TModemLinesServer& operator=(const TModemLinesServer&) = delete;

    const std::string& Path() const { return path_; }
    int ListenFd() const { return listen_.get(); }
    int ClientFd() const { return client_.get(); }

    // Takes a waiting connection and sends it the lines; true when one was taken.
    bool Accept(uint8_t lines);
    // Reads what the port sent. True when DTR changed (a port that went away may have dropped it).
    bool ReadClient();
    // Sends the lines when they changed since the last time.
    void SendLines(uint8_t lines);
    bool Dtr() const { return dtr_; }

private:
    void Take(uint8_t b);
    void Drop();

    std::string path_;
    plat::UniqueFd listen_;
    plat::UniqueFd client_;
    bool dtr_ = false;
    bool hangUpOnClose_ = true;
    int lastSent_ = -1;
};
