/*
 * Converts between chart positions and reading times and picks the span the chart shows.
 * FullTimeSpan gives the whole span of the oldest-first points. ZoomedSpan (wheel) and SpanBetween
 * (drag) narrow that span; both keep the result inside it through Inside and no shorter than
 * min(kShortestTimeSpan, full length). PointsInSpan binary-searches the sorted points, and
 * NearestReading uses it with ChartScale::TimeAt so that only tests near the pointer in time are
 * compared by squared pixel distance.
 */
#include "results/ReadingsChartScale.h"

#include <algorithm>
#include <cmath>

namespace {

std::int64_t SecondsOf(const ReadingPoint& p) {
    return p.When.time_since_epoch().count();
}

// span moved (not resized) to lie inside full; full itself when it is not shorter.
TimeSpan Inside(TimeSpan span, TimeSpan full) {
    // Example: span {90,150} inside full {100,1000} has length 60 and starts too early, so it
    // becomes {100,160}.
    if (span.Length() >= full.Length()) return full;
    if (span.First < full.First) return {full.First, full.First + span.Length()};
    if (span.Last > full.Last) return {full.Last - span.Length(), full.Last};
    return span;
}

}  // namespace

TimeSpan FullTimeSpan(const std::vector<ReadingPoint>& points) {
    if (points.empty()) return {0, 3600};
    std::int64_t first = SecondsOf(points.front());
    std::int64_t last = SecondsOf(points.back());
    // Covers a single test or tests that all share one moment: the result runs from an hour before
    // that moment to an hour after it.
    if (last <= first) {
        first -= 3600;
        last = first + 7200;
    }
    return {first, last};
}

TimeSpan ZoomedSpan(TimeSpan shown, TimeSpan full, std::int64_t at, double factor) {
    // Written as !(factor > 0) so that zero, negative and NaN factors all leave the span
    // unchanged.
    if (!(factor > 0)) return shown;
    const std::int64_t shortest = std::min(kShortestTimeSpan, full.Length());
    // Clamping keeps the share of the span before at between 0 and 1.
    at = std::clamp(at, shown.First, shown.Last);
    const double length =
        std::max(static_cast<double>(shown.Length()) * factor, static_cast<double>(shortest));
    // Example: shown {0,600}, at 300, factor 0.5 gives length 300 and before 150, so first is 150
    // and the result is {150,450}.
    if (length >= static_cast<double>(full.Length())) return full;
    // The moment at keeps its place: the same share of the span lies before it.
    const double before =
        static_cast<double>(at - shown.First) / static_cast<double>(shown.Length()) * length;
    const auto first = at - static_cast<std::int64_t>(std::llround(before));
    return Inside({first, first + static_cast<std::int64_t>(std::llround(length))}, full);
}

TimeSpan SpanBetween(std::int64_t a, std::int64_t b, TimeSpan full) {
    if (a > b) std::swap(a, b);
    a = std::clamp(a, full.First, full.Last);
    b = std::clamp(b, full.First, full.Last);
    const std::int64_t shortest = std::min(kShortestTimeSpan, full.Length());
    // Example: a 100, b 110, shortest 60 gives first 100 + 5 - 30 = 75, so the span is {75,135}
    // before Inside moves it into full.
    if (b - a < shortest) {
        const std::int64_t first = a + (b - a) / 2 - shortest / 2;
        return Inside({first, first + shortest}, full);
    }
    return {a, b};
}

std::pair<std::size_t, std::size_t> PointsInSpan(const std::vector<ReadingPoint>& points,
                                                 TimeSpan span) {
    // Needs points sorted by time. lower_bound finds the first point at or after First, and
    // upper_bound finds the first point after Last, so Last is included.
    const auto begin =
        std::lower_bound(points.begin(), points.end(), span.First,
                         [](const ReadingPoint& p, std::int64_t t) { return SecondsOf(p) < t; });
    const auto end =
        std::upper_bound(begin, points.end(), span.Last,
                         [](std::int64_t t, const ReadingPoint& p) { return t < SecondsOf(p); });
    return {static_cast<std::size_t>(begin - points.begin()),
            static_cast<std::size_t>(end - points.begin())};
}

std::int64_t ChartScale::TimeAt(double x) const {
    // A zero or negative Width maps every x to Span.First.
    const double share = Width > 0 ? (x - Left) / Width : 0;
    return Span.First + std::llround(share * static_cast<double>(Span.Length()));
}

std::optional<std::size_t> NearestReading(const std::vector<ReadingPoint>& points,
                                          const ChartScale& scale, double x, double y,
                                          double reach) {
    // Only tests within reach along the time axis can be within reach at all.
    const TimeSpan near{std::max(scale.TimeAt(x - reach) - 1, scale.Span.First),
                        std::min(scale.TimeAt(x + reach) + 1, scale.Span.Last)};
    // The pointer window lies wholly outside the shown span. The ±1 above widens the window by a
    // second to cover TimeAt's rounding.
    if (near.Last < near.First) return std::nullopt;
    const auto [begin, end] = PointsInSpan(points, near);
    std::optional<std::size_t> best;
    // Starting at reach squared and comparing with < means a test exactly reach away is not
    // chosen.
    double bestDistance = reach * reach;
    for (std::size_t i = begin; i < end; ++i) {
        const double dx = scale.X(SecondsOf(points[i])) - x;
        const double dy = scale.Y(points[i].Value) - y;
        const double distance = dx * dx + dy * dy;
        // Of tests drawn at one place the one that found alcohol is named: its
        // red dot lies on top.
        if (distance < bestDistance ||
            (best && distance == bestDistance && points[i].Positive && !points[*best].Positive)) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
