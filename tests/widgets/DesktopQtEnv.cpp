#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

// One application object for the program, made only when no other test made one.
class DesktopQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char arg0_[16] = "kelvo_tests";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new DesktopQtEnvironment);

} // namespace
