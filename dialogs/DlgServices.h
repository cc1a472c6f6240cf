#pragma once
// What the dialogs ask of the desktop besides the notices and questions of core's TUiServices:
// the clock and the waits on it, and the colour and file choosers. The program runs on the Qt
// ones; tests install a stand-in that records what was asked and answers from a script.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class QWidget;

class TDlgServices {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~TDlgServices() = default;
    virtual Clock::time_point Now() = 0;
    // Returns once then has come. The GUI's events are handled meanwhile (no busy sleep), and
    // owner shows the hourglass and takes no input.
    virtual void WaitUntil(Clock::time_point then, QWidget* owner) = 0;
    // A colour as mailer.ini stores it; nothing when the chooser was cancelled.
    virtual std::optional<uint32_t> ChooseColor(uint32_t color, QWidget* owner) = 0;
    // filter: "text|pattern|text|pattern..." as the language tables give it. Empty: none chosen.
    virtual std::string ChooseOpenFile(const std::string& title, const std::string& filter,
                                       QWidget* owner) = 0;
};

// Not owned; nullptr goes back to the Qt ones.
void SetDlgServices(TDlgServices* services);
TDlgServices& DlgServices();
