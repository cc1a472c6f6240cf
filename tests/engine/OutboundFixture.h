#pragma once
// An outbound in a temporary directory, files written into it by relative name, and a clock the
// test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/threads/Ticks.h"
#include "engine/outbound/Outbound.h"
#include "tests/support/TempDir.h"

class OutboundTest : public ::testing::Test {
protected:
    static constexpr uint32_t Now = 1800000000;

    void SetUp() override {
        savedTicks_ = TickCounter;
        TickCounter = 1000;
        std::filesystem::create_directories(Root());
    }
    void TearDown() override {
        outbound_.reset();
        TickCounter = savedTicks_;
    }

    std::string Root() const { return dir_ / "outb"; }
    std::string Path(const std::string& rel) const { return dir_ / rel; }

    TOutbound& Out(uint32_t defaultZone = 2) {
        if (!outbound_) {
            TOutboundSettings settings;
            settings.Paths = {Root(), defaultZone};
            settings.Now = [] { return Now; };
            outbound_ = std::make_unique<TOutbound>(std::move(settings));
        }
        return *outbound_;
    }

    // Writes rel (below the temporary directory) with the text, last written age seconds ago.
    void Write(const std::string& rel, const std::string& text = "x", uint32_t age = 60) const;
    std::string Read(const std::string& rel) const;
    bool Exists(const std::string& rel) const { return std::filesystem::exists(Path(rel)); }

    TempDir dir_;
    std::unique_ptr<TOutbound> outbound_;

private:
    uint32_t savedTicks_ = 0;
};

TFidoAddress Addr(int32_t zone, int32_t net, int32_t node, int32_t point = 0);
