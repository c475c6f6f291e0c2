/*
 * Picks which point indices to draw. It gets the in-span range from PointsInSpan and adds the
 * nearest neighbour on each side. When the span holds few tests it keeps them all. Otherwise it
 * walks the in-span tests in runs that share one pixel column and keeps a small set from each run.
 * Each run's picks are sorted and deduplicated, and runs come in time order, so the whole result
 * stays ascending.
 */
#include "results/ReadingsThinning.h"

#include <algorithm>

namespace {

std::int64_t SecondsOf(const ReadingPoint& p) {
    return p.When.time_since_epoch().count();
}

}  // namespace

std::vector<std::size_t> ThinReadings(const std::vector<ReadingPoint>& points, TimeSpan span,
                                      int columns) {
    auto [begin, end] = PointsInSpan(points, span);
    std::vector<std::size_t> kept;
    const bool before = begin > 0, after = end < points.size();
    // begin - 1 and end are the tests just outside span, kept so the line leaves the plot toward
    // them.
    if (before) kept.push_back(begin - 1);
    const std::size_t inSpan = end - begin;
    // A column count below 1 is treated as 1, so columns - 1 is never negative in the clamp.
    columns = std::max(columns, 1);
    // Example: with 100 columns, up to 400 tests in span are all kept.
    if (inSpan <= 4 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = begin; i < end; ++i) kept.push_back(i);
    } else {
        const auto length = static_cast<double>(span.Length());
        auto columnOf = [&](std::size_t i) {
            const double share = static_cast<double>(SecondsOf(points[i]) - span.First) / length;
            // A test at span.Last gives share 1, which would be column columns. The clamp puts it
            // in the last column, for example 200 becomes 199.
            return std::clamp(static_cast<int>(share * columns), 0, columns - 1);
        };
        std::vector<std::size_t> column;
        for (std::size_t i = begin; i < end;) {
            // One pixel column: the tests from i up to (not including) next.
            const int c = columnOf(i);
            std::size_t next = i + 1;
            std::size_t low = i, high = i;
            column.assign({i});
            // Points are oldest first, so column numbers never fall. A run ends at the first test
            // in another column. The run's first test i is kept without being tested for Positive
            // or Trace.
            for (; next < end && columnOf(next) == c; ++next) {
                if (points[next].Value < points[low].Value) low = next;
                if (points[next].Value > points[high].Value) high = next;
                if (points[next].Positive || points[next].Trace) column.push_back(next);
            }
            column.insert(column.end(), {low, high, next - 1});
            // low, high and next - 1 may repeat i or a kept alcohol test, so sorting and unique
            // remove the duplicates.
            std::sort(column.begin(), column.end());
            column.erase(std::unique(column.begin(), column.end()), column.end());
            kept.insert(kept.end(), column.begin(), column.end());
            i = next;
        }
    }
    if (after) kept.push_back(end);
    return kept;
}
