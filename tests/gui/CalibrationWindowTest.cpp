// The calibration status in the windows, the chart panel and the report button,
// with the windows, the bridge and a virtual breathalyser together.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "gui/SimWindowFixture.h"
#include "results/ui/ResultsChartPanel.h"
#include "sim/SimRecords.h"
#include "support/CommandOutput.h"
#include "support/FixedClock.h"

namespace {

// One calibration setup for the virtual breathalyser together with the badge text and state it
// should produce; what names the case in failure messages.
struct BadgeCase {
    const char* what;
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint16_t cycle;
    int state;  // CalibrationStatus::State: 1 due, 2 soon, 3 overdue, 0 unknown
    const char* text;
};

class CalibrationWindows : public SimWindowFixture {
  protected:
    // Gives the virtual device on SIM1, the only candidate port, the generated records and the
    // case's calibration date and cycle, then opens the windows. The clock is handed over only
    // after OpenWindows because form1 and viewForm exist only from then on.
    void Start(const BadgeCase& c, size_t records = 12) {
        InstallFiles();
        SimDeviceConfig device;
        device.Records = GenerateRecords(7, records);
        device.CalYear = c.year;
        device.CalMonth = c.month;
        device.CalDay = c.day;
        device.CalCycle = c.cycle;
        sim.AddDevice("SIM1", device);
        ports.names = {"SIM1"};
        OpenWindows();
        form1->SetClock(clock);
        viewForm->SetClock(clock);
    }
    ~CalibrationWindows() override { CloseWindows(); }

    // Waits up to 10 s for the results window to be shown with Button2 enabled, which is taken as
    // the sign that the download has filled it; false on timeout.
    bool Download() {
        form1->btnDownload->click();
        return PollUntil([&] { return viewForm->isVisible() && viewForm->Button2->isEnabled(); },
                         10000);
    }

    // 11/12/2026 10:30:00 is "today" for every day count, so the texts below are fixed. For
    // example, 09/03/2026 plus 365 days is 09/03/2027, and 20 days left in December plus 31, 28
    // and 9 gives 88.
    FixedClock clock{2026, 12, 11, 10, 30, 0};
    // Every box is recorded and rejected so that none blocks the run, and the tests can check that
    // none appeared or read what it said.
    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};
};

class CalibrationBadge : public CalibrationWindows,
                         public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(CalibrationBadge, AppearsOnceTheConnectedDeviceHasReported) {
    const BadgeCase& c = GetParam();
    Start(c);
    // The badge is hidden before the window is shown and before any device has reported.
    EXPECT_FALSE(form1->CalibrationBadge->isVisible());
    form1->show();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(PollUntil([&] { return form1->CalibrationBadge->isVisible(); }, 5000));
    EXPECT_EQ(form1->CalibrationBadge->text().toStdString(), c.text) << c.what;
    // The state travels as the dynamic property calibrationState, so a style can pick it up; it is
    // compared with the case's number.
    EXPECT_EQ(form1->CalibrationBadge->property("calibrationState").toInt(), c.state) << c.what;
    // The request of the program's own is over: the buttons work at once.
    EXPECT_TRUE(PollUntil([&] { return state.OperationState.load() == 0; }, 5000));
    EXPECT_TRUE(boxes.empty());
}

// Worked cases: 01/01/2026 plus 365 days is 01/01/2027, 21 days away. 09/03/2024 plus 365 is
// 09/03/2025, which is 365 + 277 = 642 days before the clock. Month 13 is no date, so the result
// is unknown.
INSTANTIATE_TEST_SUITE_P(
    States, CalibrationBadge,
    ::testing::Values(
        BadgeCase{"due", 2026, 3, 9, 365, 1, "Calibration due 09/03/2027 (in 88 days)"},
        BadgeCase{"soon", 2026, 1, 1, 365, 2, "Calibration due 01/01/2027 (in 21 days)"},
        BadgeCase{"overdue", 2024, 3, 9, 365, 3, "Calibration overdue since 09/03/2025 (642 days)"},
        BadgeCase{"unknown", 2026, 13, 9, 365, 0, "Calibration: unknown"}));

TEST_F(CalibrationWindows, ResultsShowTheirCalibrationAndAChartThatCanBeHidden) {
    // The expected text is left empty because this test reads the label text itself.
    Start({"due", 2026, 3, 9, 365, 1, ""}, 40);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download());
    EXPECT_TRUE(viewForm->CalibrationLabel->isVisible());
    EXPECT_TRUE(
        viewForm->CalibrationLabel->text().contains("Calibration due 09/03/2027 (in 88 days)"))
        << viewForm->CalibrationLabel->text().toStdString();

    // Red points for the tests whose result shows alcohol: a reading above zero
    // or the word for it.
    int found = 0;
    // Row 0 is the title row and column 3 holds the result. strtod gives 0 for text that is not a
    // number, so only "Alcohol" or a positive reading counts.
    for (int row = 1; row < viewForm->Grid().RowCount(); ++row) {
        const std::string result(viewForm->Grid().Cell(3, row));
        if (result == "Alcohol" || std::strtod(result.c_str(), nullptr) > 0) ++found;
    }
    // One chart point per downloaded record.
    EXPECT_EQ(viewForm->ChartPanel->PointCount(), 40);
    EXPECT_EQ(viewForm->ChartPanel->PositiveCount(), found);
    // Makes sure the generated records contain at least one positive, so that the count comparison
    // above is not trivially 0 == 0.
    EXPECT_GT(found, 0);

    EXPECT_TRUE(viewForm->ChartPanel->isVisible());
    // ButtonChart toggles only the chart; the grid stays visible either way.
    viewForm->ButtonChart->click();
    EXPECT_FALSE(viewForm->ChartPanel->isVisible());
    EXPECT_TRUE(viewForm->StringGrid1->isVisible());
    viewForm->ButtonChart->click();
    EXPECT_TRUE(viewForm->ChartPanel->isVisible());
}

TEST_F(CalibrationWindows, ReportButtonWritesAPdfOfTheResultsShown) {
    Start({"due", 2026, 3, 9, 365, 1, ""}, 60);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download());
    const auto pdf = paths.DataFolder / "chosen";  // ".pdf" is added
    std::filesystem::create_directories(paths.DataFolder);
    // Replaces the file dialog, so no dialog opens and the path is fixed.
    viewForm->ReportDialog = [&] { return pdf.string(); };
    viewForm->ButtonReport->click();

    const auto written = paths.DataFolder / "chosen.pdf";
    ASSERT_TRUE(std::filesystem::exists(written));
    // The path is single-quoted for the shell before pdfinfo is run on it.
    const std::string info = CommandOutput("pdfinfo '" + written.string() + "'");
    // The summary page, then 50 records and 10.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
    // The log line names the written path, extension included.
    EXPECT_TRUE(PollUntil(
        [&] {
            return form1->Memo1->toPlainText().contains("Report written: " +
                                                        QString::fromStdString(written.string()));
        },
        2000));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CalibrationWindows, AReportThatCannotBeWrittenIsSaidInABox) {
    Start({"due", 2026, 3, 9, 365, 1, ""}, 3);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download());
    // A directory stands at the chosen name, so the report cannot be written there; the test then
    // checks that the directory is left as it was.
    const auto folder = paths.DataFolder / "taken.pdf";
    std::filesystem::create_directories(folder);
    viewForm->ReportDialog = [&] { return folder.string(); };
    viewForm->ButtonReport->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().startsWith("The report could not be written: "))
        << boxes.front().toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// No Connect here, so the label can only come from the opened file's header.
TEST_F(CalibrationWindows, AnOpenedFileShowsTheCalibrationItsHeaderHolds) {
    Start({"due", 2026, 3, 9, 365, 1, ""}, 3);
    std::filesystem::create_directories(paths.DataFolder);
    const auto file = paths.DataFolder / "old.csv";
    // CRLF lines. The header sets 20/12/2025 with a 365-day cycle, so the next calibration is
    // 20/12/2026, 9 days after the clock. Of the two records, only the 0.31 one is positive.
    std::ofstream(file, std::ios::binary)
        << "-------------------------\r\nFile Creat Date:02/11/2026 08:00:00\r\n"
           "[Device Type]=KOVAN\r\n[Serial NO.]=K000000777\r\n[Firmware Rev.]=2.01.005\r\n"
           "[Last Calibration]=20/12/2025\r\n[Calibration cycle]=365 Days\r\n[Language]=English\r\n"
           "[Unit]=mg/L\r\n-------------------------\r\n[Start to Write Datum Records]\r\n"
           "Counter ,Measure Mode ,Measure Result ,Measure Date ,Measure Time ,\r\n"
           "1 ,Active Test ,0.00 mg/l ,01/11/2026 ,09:00:00 ,\r\n"
           "2 ,Active Test ,0.31 mg/l ,01/11/2026 ,10:00:00 ,\r\n";
    // Button1Click is called directly, with the open dialog replaced so that it returns the file.
    viewForm->OpenRecordDialog = [&] { return file.string(); };
    viewForm->Button1Click();
    EXPECT_TRUE(viewForm->CalibrationLabel->text().contains("K000000777"));
    EXPECT_TRUE(
        viewForm->CalibrationLabel->text().contains("Calibration due 20/12/2026 (in 9 days)"))
        << viewForm->CalibrationLabel->text().toStdString();
    EXPECT_EQ(viewForm->ChartPanel->PointCount(), 2);
    EXPECT_EQ(viewForm->ChartPanel->PositiveCount(), 1);
}

}  // namespace
