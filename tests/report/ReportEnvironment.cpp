// One QGuiApplication (fonts for the PDF writer) for every test of the report;
// on the offscreen platform unless a platform was chosen.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

namespace {

class ReportEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "brevalon-report-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ReportEnvironment);

}  // namespace
