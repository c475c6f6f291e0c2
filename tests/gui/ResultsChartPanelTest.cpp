// The results window's chart panel: the tooltip names the test nearest the
// pointer, the wheel and a drag zoom on a date range, a double-click and the
// Whole range button show every test again, and a test with alcohol among
// thousands without stays visible.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ResultsGrid.h"
#include "core/TextTable.h"
#include "results/ResultsSummary.h"
#include "results/ui/ResultsChartPanel.h"

namespace {

// One test as GridOf writes it into a grid row; a record built from three strings leaves mark
// empty.
struct Record {
    std::string result, date, time;
    std::string mark;  // as a download marks the row; none as read from a text file
};

// Builds a grid whose row 0 holds the six titles and whose row n holds the nth record, starting
// from the title row alone. Number and Counter both get the row index, so the first record has 1
// in each, and every record is an Active Test.
ResultsGrid GridOf(const std::vector<Record>& tests) {
    ResultsGrid grid = ResultsGrid::Empty(1, 6);
    const char* titles[] = {"Number",         "Counter",      "Measure Mode",
                            "Measure Result", "Measure Date", "Measure Time"};
    for (int c = 0; c < 6; ++c) grid.SetCell(c, 0, titles[c]);
    int row = 1;
    for (const Record& t : tests) {
        grid.SetCell(0, row, std::to_string(row));
        grid.SetCell(1, row, std::to_string(row));
        grid.SetCell(2, row, "Active Test");
        grid.SetCell(3, row, t.result);
        grid.SetCell(4, row, t.date);
        grid.SetCell(5, row, t.time);
        // Marks is keyed by the same row number as the cells, so the first record's mark lands on
        // row 1.
        grid.Marks[row] = t.mark;
        ++row;
    }
    return grid;
}

// Keeps grid and texts as members because the panel's ResultText callback and PlaceOf both read
// them after Show returns, so PlaceOf only means something once Show has run.
class ChartPanel : public ::testing::Test {
  protected:
    void Show(const std::vector<Record>& tests) {
        // The grid is stored before the callback is set. The lambda reads grid through this each
        // time it runs, so a second Show in the same test makes it return the new grid's results.
        grid = GridOf(tests);
        panel.resize(600, 260);
        panel.ResultText = [this](int row) { return std::string(grid.Cell(3, row)); };
        // The summary is built from the same grid and texts that PlaceOf summarises again, so a
        // point index in PlaceOf names the point the panel drew.
        panel.ShowSummary(SummariseResults(grid, texts), texts);
        panel.show();
    }

    // Where the test on the time axis at index point is drawn.
    QPoint PlaceOf(std::size_t point) const {
        // Maps the point's raw time count and value through the panel's current scale, so after a
        // zoom the same index gives a new place; at() throws if point is past the last test.
        const ChartScale scale = panel.Layout().Scale;
        const ReadingPoint p = SummariseResults(grid, texts).Points.at(point);
        return QPointF(scale.X(p.When.time_since_epoch().count()), scale.Y(p.Value)).toPoint();
    }

    // Sends a wheel event of 120 units per notch, one usual wheel step each. As the tests below
    // show, a positive count zooms in and a negative one zooms out.
    void Wheel(QPoint at, int notches) {
        QWheelEvent event(at, panel.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&panel, &event);
    }

    // On a move, no button changes while held still says the left one is down, which is how a drag
    // looks; a release passes NoButton as held.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent event(type, at, panel.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    }

    TextTable texts;
    ResultsGrid grid;
    TResultsChartPanel panel;
};

TEST_F(ChartPanel, TheTooltipNamesDateTimeAndResultOfTheNearestTest) {
    Show({{"0.45 mg/l", "01/11/2026", "09:00:00"},
          {"0.00 mg/l", "01/11/2026", "12:30:15"},
          {"0.12 mg/l", "02/11/2026", "08:00:00"}});
    // A few pixels off in any direction still names that test.
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(0) + QPoint(3, -2)).toStdString(),
              "01/11/2026 09:00:00\n0.45 mg/l");
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(1) + QPoint(-2, 2)).toStdString(),
              "01/11/2026 12:30:15\n0.00 mg/l");
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(2)).toStdString(), "02/11/2026 08:00:00\n0.12 mg/l");
    // Far from every test: no tooltip.
    const QPoint between = (PlaceOf(0) + PlaceOf(2)) / 2 + QPoint(0, -40);
    EXPECT_EQ(panel.ToolTipAt(between), QString());
}

TEST_F(ChartPanel, TheWheelZoomsAroundThePointerAndADoubleClickShowsEveryTestAgain) {
    Show({{"0.45 mg/l", "01/11/2026", "00:00:00"}, {"0.10 mg/l", "11/11/2026", "00:00:00"}});
    // The first and last tests are ten days apart at midnight, so the unzoomed span is exactly
    // 864000 seconds.
    const TimeSpan full = panel.ShownSpan();
    EXPECT_EQ(full.Length(), 10 * 86400);
    EXPECT_FALSE(panel.Zoomed());
    EXPECT_FALSE(panel.WholeRangeButton->isVisibleTo(&panel));

    const QRectF plot = panel.Layout().Plot;
    const QPoint middle = plot.center().toPoint();
    const std::int64_t under = panel.Layout().Scale.TimeAt(middle.x());
    Wheel(middle, 1);
    ASSERT_TRUE(panel.Zoomed());
    // One notch in shows 0.8 of the span: 691200 of 864000 seconds, within two.
    EXPECT_NEAR(static_cast<double>(panel.ShownSpan().Length()), 0.8 * full.Length(), 2);
    // The moment under the pointer stays under it.
    EXPECT_NEAR(static_cast<double>(panel.Layout().Scale.TimeAt(middle.x())),
                static_cast<double>(under), full.Length() / plot.width());
    EXPECT_TRUE(panel.WholeRangeButton->isVisibleTo(&panel));
    EXPECT_EQ(panel.WholeRangeButton->text().toStdString(), "Whole range");
    Wheel(middle, 3);
    // Three more notches multiply by 0.8 three times, 0.512, so four in all leave about 353894 of
    // 864000 seconds.
    EXPECT_NEAR(static_cast<double>(panel.ShownSpan().Length()), 0.8 * 0.512 * full.Length(), 4);
    // Out as far as it goes: every test.
    Wheel(middle, -10);
    // Ten notches out would reach past the full span; the span must then equal it exactly and no
    // longer count as zoomed.
    EXPECT_EQ(panel.ShownSpan(), full);
    EXPECT_FALSE(panel.Zoomed());

    Wheel(middle, 2);
    ASSERT_TRUE(panel.Zoomed());
    // A double-click returns to the full span from two notches in and hides the button again.
    Mouse(QEvent::MouseButtonDblClick, middle);
    EXPECT_EQ(panel.ShownSpan(), full);
    EXPECT_FALSE(panel.WholeRangeButton->isVisibleTo(&panel));
}

TEST_F(ChartPanel, ADragAcrossTheChartZoomsOnTheDatesItSpans) {
    Show({{"0.45 mg/l", "01/11/2026", "00:00:00"}, {"0.10 mg/l", "11/11/2026", "00:00:00"}});
    const TimeSpan full = panel.ShownSpan();
    const QRectF plot = panel.Layout().Plot;
    // The scale is read before the drag, so from and to are turned into times on the unzoomed
    // axis.
    const ChartScale scale = panel.Layout().Scale;
    // The drag runs right to left, from 65% to 35% of the plot width, yet the span is expected
    // earliest first: TimeAt(to), then TimeAt(from).
    const int from = static_cast<int>(plot.left() + plot.width() * 0.65);
    const int to = static_cast<int>(plot.left() + plot.width() * 0.35);
    const int y = static_cast<int>(plot.center().y());
    Mouse(QEvent::MouseButtonPress, {from, y});
    Mouse(QEvent::MouseMove, {(from + to) / 2, y});
    Mouse(QEvent::MouseMove, {to, y});
    Mouse(QEvent::MouseButtonRelease, {to, y}, Qt::NoButton);
    EXPECT_EQ(panel.ShownSpan(), (TimeSpan{scale.TimeAt(to), scale.TimeAt(from)}));
    // 30% of 864000 seconds is 259200, three days. The tolerance is two pixels' worth of time, one
    // for each end's rounding to a whole pixel.
    EXPECT_NEAR(static_cast<double>(panel.ShownSpan().Length()), 0.3 * full.Length(),
                2 * full.Length() / plot.width());
    // The dates under the axis are those of the span now shown.
    EXPECT_EQ(panel.TimeLabels().front().toStdString(), "04/11/2026");

    // A click (no drag) leaves the zoom alone; the button shows every test.
    const TimeSpan zoomed = panel.ShownSpan();
    Mouse(QEvent::MouseButtonPress, {to, y});
    Mouse(QEvent::MouseButtonRelease, {to + 1, y}, Qt::NoButton);
    EXPECT_EQ(panel.ShownSpan(), zoomed);
    // The button is visible because the drag zoomed in; clicking it brings back the span shown
    // before any zoom.
    panel.WholeRangeButton->click();
    EXPECT_EQ(panel.ShownSpan(), full);
}

TEST_F(ChartPanel, OneTestWithAlcoholAmongTwentyThousandWithoutIsDrawnRed) {
    std::vector<Record> tests;
    char date[16], time[16];
    for (int i = 0; i < 20000; ++i) {
        // Ten a day through 2025, one found alcohol in the middle.
        std::snprintf(date, sizeof date, "%02d/%02d/2025", 1 + (i / 10) % 28, 1 + i / 1680);
        std::snprintf(time, sizeof time, "%02d:00:00", 8 + i % 10);
        // The day index wraps every 280 tests while the month moves only every 1680, so each date
        // and hour recurs six times a month. Test 10005 falls on 21/06/2025 at 13:00, shared with
        // tests 8605, 8885, 9165, 9445 and 9725, all 0.00 mg/l. Red must therefore show where five
        // zero-result points are placed too.
        tests.push_back({i == 10005 ? "0.05 mg/l" : "0.00 mg/l", date, time});
    }
    Show(tests);
    // Every row is a point and only row 10005 is positive. These asserts stop the test before the
    // search below could run past the end.
    ASSERT_EQ(panel.PointCount(), 20000);
    ASSERT_EQ(panel.PositiveCount(), 1);
    std::size_t positive = 0;
    const auto points = SummariseResults(grid, texts).Points;
    while (!points[positive].Positive) ++positive;
    const QPoint at = PlaceOf(positive);
    const QImage image = panel.grab().toImage();
    // The grabbed image can be larger than the widget on a high-density screen; this ratio scales
    // widget coordinates into image pixels.
    const double scale = image.width() / static_cast<double>(panel.width());
    int red = 0;
    // Counts strongly red pixels in the 7 by 7 square, 49 pixels, around the dot's centre; more
    // than three must be red.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor c =
                image.pixelColor(QPointF((at.x() + dx) * scale, (at.y() + dy) * scale).toPoint());
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 3) << "no red dot at " << at.x() << "," << at.y();
}

TEST_F(ChartPanel, ATraceAmongTwentyThousandTestsIsDrawnOrangeAndItsTooltipSaysTrace) {
    std::vector<Record> tests;
    char date[16], time[16];
    for (int i = 0; i < 20000; ++i) {
        // A red row that shows 0.00 mg/l: a reading below the display's resolution.
        std::snprintf(date, sizeof date, "%02d/%02d/2025", 1 + (i / 10) % 28, 1 + i / 1680);
        std::snprintf(time, sizeof time, "%02d:00:00", 8 + i % 10);
        // Only test 10005 carries the red mark while reading 0.00 mg/l; every other row is green.
        tests.push_back({"0.00 mg/l", date, time, i == 10005 ? kMarkRed : kMarkGreen});
    }
    Show(tests);
    ASSERT_EQ(panel.PositiveCount(), 0) << "a trace is no alcohol";
    std::size_t trace = 0;
    const auto points = SummariseResults(grid, texts).Points;
    while (!points[trace].Trace) ++trace;
    const QPoint at = PlaceOf(trace);
    const QImage image = panel.grab().toImage();
    const double scale = image.width() / static_cast<double>(panel.width());
    int orange = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor c =
                image.pixelColor(QPointF((at.x() + dx) * scale, (at.y() + dy) * scale).toPoint());
            // A green channel between 80 and 170 keeps orange apart from the red range of the test
            // above, where green stays under 80.
            if (c.red() > 190 && c.green() > 80 && c.green() < 170 && c.blue() < 80) ++orange;
        }
    EXPECT_GT(orange, 3) << "no orange dot at " << at.x() << "," << at.y();

    // A second Show replaces the grid. The suffix (Trace) is expected only for the red row at 0.00
    // mg/l, not for a green 0.00 or a red 0.45.
    Show({{"0.00 mg/l", "01/11/2026", "09:00:00", kMarkRed},
          {"0.00 mg/l", "02/11/2026", "09:00:00", kMarkGreen},
          {"0.45 mg/l", "03/11/2026", "09:00:00", kMarkRed}});
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(0)).toStdString(), "01/11/2026 09:00:00\n0.00 mg/l (Trace)");
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(1)).toStdString(), "02/11/2026 09:00:00\n0.00 mg/l");
    EXPECT_EQ(panel.ToolTipAt(PlaceOf(2)).toStdString(), "03/11/2026 09:00:00\n0.45 mg/l");
}

}  // namespace
