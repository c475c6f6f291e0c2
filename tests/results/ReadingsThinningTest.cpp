// Which readings the chart draws: all of a few, and of many those that shape
// the picture per pixel column, never leaving out a test that found alcohol.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "results/ReadingsThinning.h"

namespace {

// A test at second t with reading value (found alcohol when positive).
ReadingPoint At(std::int64_t t, double value, bool positive = false) {
    ReadingPoint p;
    p.When = std::chrono::sys_seconds{std::chrono::seconds{t}};
    p.Value = value;
    p.Numeric = true;
    p.Positive = positive;
    return p;
}

// count tests one second apart from second 0, with readings that go up and
// down (value(i)), every positiveEvery-th found alcohol (0: none).
std::vector<ReadingPoint> Series(int count, int positiveEvery) {
    std::vector<ReadingPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back(At(i, (i * 37) % 101 / 100.0, positiveEvery && i % positiveEvery == 0));
    return points;
}

struct ThinningCase {
    std::string name;
    int count;          // tests, one a second from second 0
    int positiveEvery;  // every n-th found alcohol (0: none)
    int columns;
    bool allKept;  // few tests for the columns: each one drawn
};

class Thinning : public ::testing::TestWithParam<ThinningCase> {};

TEST_P(Thinning, KeepsTheTestsThatShapeEachPixelColumnAndEveryOneWithAlcohol) {
    const ThinningCase& c = GetParam();
    const std::vector<ReadingPoint> points = Series(c.count, c.positiveEvery);
    const TimeSpan span{0, c.count - 1};
    const std::vector<std::size_t> kept = ThinReadings(points, span, c.columns);

    ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    ASSERT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end()) << "a test kept twice";
    const std::set<std::size_t> keptSet(kept.begin(), kept.end());
    if (c.allKept) {
        EXPECT_EQ(kept.size(), points.size());
        return;
    }
    if (c.positiveEvery != 1) EXPECT_LT(kept.size(), points.size());

    // Per pixel column: its first, last, lowest and highest test.
    std::vector<std::vector<std::size_t>> byColumn(c.columns);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto column = std::min<std::int64_t>(
            c.columns - 1, static_cast<std::int64_t>(i) * c.columns / span.Length());
        byColumn[column].push_back(i);
    }
    std::size_t shaping = 0;
    for (const auto& column : byColumn) {
        ASSERT_FALSE(column.empty());
        const auto value = [&](std::size_t i) { return points[i].Value; };
        const auto [low, high] =
            std::minmax_element(column.begin(), column.end(),
                                [&](std::size_t a, std::size_t b) { return value(a) < value(b); });
        // The value kept, not a particular test: equal readings draw alike.
        auto keptValue = [&](double v) {
            return std::any_of(column.begin(), column.end(),
                               [&](std::size_t i) { return keptSet.count(i) && value(i) == v; });
        };
        EXPECT_TRUE(keptValue(value(*low))) << "lowest of column at " << column.front();
        EXPECT_TRUE(keptValue(value(*high))) << "highest of column at " << column.front();
        EXPECT_TRUE(keptSet.count(column.front()) && keptSet.count(column.back()));
        shaping += 4;
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].Positive) EXPECT_TRUE(keptSet.count(i)) << "test " << i << " found alcohol";
    if (c.positiveEvery == 0) EXPECT_LE(kept.size(), shaping);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Thinning,
    ::testing::Values(ThinningCase{"OneTest", 1, 0, 100, true},
                      ThinningCase{"FourPerColumn", 400, 0, 100, true},
                      ThinningCase{"FewerTestsThanColumns", 30, 3, 800, true},
                      ThinningCase{"AFullMemoryOnAWindow", 65535, 0, 600, false},
                      ThinningCase{"AFullMemoryWithAlcoholOften", 65535, 9, 600, false},
                      ThinningCase{"EveryTestFoundAlcohol", 5000, 1, 50, false},
                      ThinningCase{"OneColumn", 1000, 7, 1, false}),
    [](const auto& info) { return info.param.name; });

TEST(Thinning, AZoomedSpanKeepsItsTestsAndTheNearestOneOnEitherSide) {
    const std::vector<ReadingPoint> points = {At(0, 0.1), At(100, 0.2), At(200, 0.3), At(300, 0.4),
                                              At(400, 0.5)};
    EXPECT_EQ(ThinReadings(points, {150, 320}, 100), (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(ThinReadings(points, {0, 400}, 100), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // A span between two tests: only the line from one to the other crosses it.
    EXPECT_EQ(ThinReadings(points, {110, 190}, 100), (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(ThinReadings({}, {0, 60}, 100).empty());
}

TEST(Thinning, AHighReadingAmongManyLowOnesIsKept) {
    // 10,000 tests in 10 columns, one reading far above the rest in the middle
    // of a column: the peak must not vanish from the picture.
    std::vector<ReadingPoint> points;
    for (int i = 0; i < 10000; ++i) points.push_back(At(i, i == 4321 ? 2.5 : 0.01));
    const auto kept = ThinReadings(points, {0, 9999}, 10);
    EXPECT_NE(std::find(kept.begin(), kept.end(), 4321u), kept.end());
    EXPECT_LE(kept.size(), 40u);
}

}  // namespace
