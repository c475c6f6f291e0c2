// The chart's time span and zoom, and the test the pointer is nearest to.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "results/ReadingsChartScale.h"

namespace {

ReadingPoint At(std::int64_t t, double value, bool positive = false) {
    ReadingPoint p;
    p.When = std::chrono::sys_seconds{std::chrono::seconds{t}};
    p.Value = value;
    p.Numeric = true;
    p.Positive = positive;
    return p;
}

TEST(ChartSpan, RunsFromTheFirstTestToTheLastOrAnHourEitherSideOfOneMoment) {
    EXPECT_EQ(FullTimeSpan({At(1000, 0), At(5000, 0)}), (TimeSpan{1000, 5000}));
    EXPECT_EQ(FullTimeSpan({At(1000, 0), At(1000, 0.2)}), (TimeSpan{-2600, 4600}));
    EXPECT_EQ(FullTimeSpan({At(1000, 0)}), (TimeSpan{-2600, 4600}));
}

struct ZoomCase {
    std::string name;
    TimeSpan shown;
    std::int64_t at;
    double factor;
    TimeSpan expected;
};

class WheelZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(WheelZoom, ScalesTheSpanAroundThePointerInsideTheTests) {
    const TimeSpan full{0, 100000};
    const ZoomCase& c = GetParam();
    EXPECT_EQ(ZoomedSpan(c.shown, full, c.at, c.factor), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WheelZoom,
    ::testing::Values(
        // The moment under the pointer stays where it is on the axis.
        ZoomCase{"InAtTheMiddle", {0, 100000}, 50000, 0.5, {25000, 75000}},
        ZoomCase{"InAtAQuarter", {0, 100000}, 25000, 0.5, {12500, 62500}},
        ZoomCase{"InAtTheLeftEdge", {0, 100000}, 0, 0.8, {0, 80000}},
        // Out again: never past the tests' span, and back to all of it.
        ZoomCase{"OutNearTheEnd", {80000, 100000}, 95000, 2.0, {60000, 100000}},
        ZoomCase{"OutPastEverything", {25000, 75000}, 50000, 4.0, {0, 100000}},
        // Never narrower than a minute.
        ZoomCase{"InToAMinuteAtMost", {1000, 1100}, 1050, 0.1, {1020, 1080}},
        ZoomCase{"APointerOutsideCountsAsTheEdge", {1000, 2000}, 99999, 0.5, {1500, 2000}}),
    [](const auto& info) { return info.param.name; });

TEST(DragZoom, SelectsTheSpanBetweenTheTwoMomentsInEitherOrder) {
    const TimeSpan full{0, 100000};
    EXPECT_EQ(SpanBetween(20000, 30000, full), (TimeSpan{20000, 30000}));
    EXPECT_EQ(SpanBetween(30000, 20000, full), (TimeSpan{20000, 30000}));
    EXPECT_EQ(SpanBetween(-500, 30000, full), (TimeSpan{0, 30000}));
    // Narrower than a minute: a minute about its middle, inside the tests.
    EXPECT_EQ(SpanBetween(40000, 40010, full), (TimeSpan{39975, 40035}));
    EXPECT_EQ(SpanBetween(99990, 100000, full), (TimeSpan{99940, 100000}));
    // Tests less than a minute apart: their whole span.
    EXPECT_EQ(SpanBetween(10, 12, TimeSpan{0, 30}), (TimeSpan{0, 30}));
}

TEST(ChartSpan, PointsInASpanAreFoundByTheirTime) {
    const std::vector<ReadingPoint> points = {At(0, 0), At(10, 0), At(10, 0), At(20, 0)};
    EXPECT_EQ(PointsInSpan(points, {10, 10}), (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_EQ(PointsInSpan(points, {5, 25}), (std::pair<std::size_t, std::size_t>{1, 4}));
    EXPECT_EQ(PointsInSpan(points, {21, 30}), (std::pair<std::size_t, std::size_t>{4, 4}));
}

// A plot 100 wide (x 0-100) for seconds 0-1000 and 100 high (y 100 up to 0)
// for readings 0-1: one second is 0.1, a reading of 0.01 one unit.
ChartScale Plot(TimeSpan span = {0, 1000}) {
    return ChartScale{span, 0, 100, 100, 100, 1.0};
}

TEST(NearestReading, IsTheTestDrawnNearestToThePointerWithinReach) {
    const std::vector<ReadingPoint> points = {At(100, 0.10), At(120, 0.50), At(130, 0.12),
                                              At(600, 0.90)};
    // The tests are drawn at (10, 90), (12, 50), (13, 88) and (60, 10).
    EXPECT_EQ(NearestReading(points, Plot(), 12, 89, 8), std::optional<std::size_t>(2));
    EXPECT_EQ(NearestReading(points, Plot(), 12, 52, 8), std::optional<std::size_t>(1));
    EXPECT_EQ(NearestReading(points, Plot(), 9, 91, 8), std::optional<std::size_t>(0));
    EXPECT_EQ(NearestReading(points, Plot(), 60, 17, 8), std::optional<std::size_t>(3));
    // Nothing within reach.
    EXPECT_EQ(NearestReading(points, Plot(), 35, 50, 8), std::nullopt);
    EXPECT_EQ(NearestReading(points, Plot(), 60, 19, 8), std::nullopt);
    // Zoomed on seconds 500-700: the tests before it are not drawn.
    EXPECT_EQ(NearestReading(points, Plot({500, 700}), 0, 90, 8), std::nullopt);
    EXPECT_EQ(NearestReading(points, Plot({500, 700}), 50, 12, 8), std::optional<std::size_t>(3));
}

TEST(NearestReading, NamesTheTestWithAlcoholWhenTwoAreDrawnAtOnePlace) {
    const std::vector<ReadingPoint> points = {At(100, 0.2), At(100, 0.2, true), At(100, 0.2)};
    EXPECT_EQ(NearestReading(points, Plot(), 10, 80, 8), std::optional<std::size_t>(1));
}

}  // namespace
