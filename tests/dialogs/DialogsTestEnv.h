#pragma once
// What the dialog tests share: the dialogs' desktop services on a stand-in clock with scripted
// choosers, the components of a form by object name, and an action on the next modal dialog.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/DlgServices.h"

class TStandInDlgServices : public TDlgServices {
public:
    TStandInDlgServices() { SetDlgServices(this); }
    ~TStandInDlgServices() override { SetDlgServices(nullptr); }
    TStandInDlgServices(const TStandInDlgServices&) = delete;
    TStandInDlgServices& operator=(const TStandInDlgServices&) = delete;

    Clock::time_point Now() override { return now; }
    void WaitUntil(Clock::time_point then, QWidget*) override {
        Waits.push_back(then - now);
        if (then > now) now = then;
    }
    std::optional<uint32_t> ChooseColor(uint32_t, QWidget*) override {
        if (Colors.empty()) return std::nullopt;
        uint32_t color = Colors.front();
        Colors.pop_front();
        return color;
    }
    std::string ChooseOpenFile(const std::string&, const std::string& filter, QWidget*) override {
        Filters.push_back(filter);
        if (Files.empty()) return {};
        std::string file = Files.front();
        Files.pop_front();
        return file;
    }

    Clock::time_point now{std::chrono::hours(1)};
    std::vector<Clock::duration> Waits;
    std::deque<uint32_t> Colors;
    std::deque<std::string> Files;
    std::vector<std::string> Filters;
};

template <typename T> T* Part(QWidget* form, const char* name) {
    T* part = form->findChild<T*>(name);
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// Runs act on the modal dialog once one is shown (the opener under test runs its own loop).
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}
