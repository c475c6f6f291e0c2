#pragma once
// The scale of the readings chart: which moment and which reading lie at which
// point of the plot, the time span shown (the whole span of the tests, or a
// part of it the user zoomed on) and the test nearest to the pointer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "results/ResultsSummary.h"

// A span of wall-clock time in seconds since the epoch, First < Last.
struct TimeSpan {
    std::int64_t First = 0;
    std::int64_t Last = 1;
    std::int64_t Length() const { return Last - First; }
    bool operator==(const TimeSpan&) const = default;
};

// The shortest span the chart zooms to.
inline constexpr std::int64_t kShortestTimeSpan = 60;

// From the first test to the last (points oldest first); an hour either side
// when they all share one moment. An empty list gives the epoch's first hour,
// which no chart shows: without tests there is no time axis.
TimeSpan FullTimeSpan(const std::vector<ReadingPoint>& points);

// Zooming with the mouse wheel: the span shown scaled by factor (below 1 zooms
// in) around the moment at, which stays where it is; kept inside full and never
// shorter than kShortestTimeSpan (nor than full).
TimeSpan ZoomedSpan(TimeSpan shown, TimeSpan full, std::int64_t at, double factor);

// Zooming by dragging across the chart: the span between two moments, in
// either order, kept inside full and widened about its middle to
// kShortestTimeSpan when shorter.
TimeSpan SpanBetween(std::int64_t a, std::int64_t b, TimeSpan full);

// The points that lie in span, as [begin, end) indices of points (oldest first).
std::pair<std::size_t, std::size_t> PointsInSpan(const std::vector<ReadingPoint>& points,
                                                 TimeSpan span);

// Where moments and readings are drawn: the plot's left edge and width for the
// time axis, its bottom edge and height for readings from 0 to Top.
struct ChartScale {
    TimeSpan Span;
    double Left = 0, Width = 1;
    double Bottom = 1, Height = 1;
    double Top = 1;

    double X(std::int64_t when) const {
        return Left +
               Width * static_cast<double>(when - Span.First) / static_cast<double>(Span.Length());
    }
    double Y(double value) const { return Bottom - Height * value / Top; }
    // The moment at x (rounded to the second).
    std::int64_t TimeAt(double x) const;
};

// The test drawn nearest to the point (x, y), no farther than reach from it;
// only tests in the span shown count. nullopt when none is that near.
std::optional<std::size_t> NearestReading(const std::vector<ReadingPoint>& points,
                                          const ChartScale& scale, double x, double y,
                                          double reach);
