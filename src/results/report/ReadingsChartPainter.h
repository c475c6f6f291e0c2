#pragma once
// The chart of readings over time, drawn with a QPainter: one point per test on
// a time axis, the tests that found alcohol marked red. The printed report and
// the results window's chart panel both draw it. Of many tests only those that
// shape the picture at the painter's resolution are drawn (ReadingsThinning).

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <optional>

#include "core/TextTable.h"
#include "results/ReadingsChartScale.h"
#include "results/ResultsSummary.h"

class QPainter;

struct ReadingsChartOptions {
    // The part of the time axis shown; the whole span of the tests when unset.
    std::optional<TimeSpan> Span;
    // How many distinct pixel columns one unit of the painter's width holds (a
    // screen's device pixel ratio; more for a printed page, which is zoomed).
    double ColumnsPerUnit = 1;
};

// Where the chart's parts go in area, for a painter whose font is font.
struct ReadingsChartLayout {
    bool Empty = true;       // no test with a date: no axes, a message instead
    QRectF Plot;             // the rectangle the readings are drawn in
    ChartScale Scale;        // moments and readings to points of Plot
    double Step = 1;         // between the reading axis' grid lines
    QStringList TimeLabels;  // the dates under the time axis, left to right
};

// The font the chart writes with: base at 7.5 point.
QFont ReadingsChartFont(QFont base);

ReadingsChartLayout LayOutReadingsChart(const QRectF& area, const QFont& font,
                                        const ResultsSummary& summary, TimeSpan span);

void PaintReadingsChart(QPainter& painter, const QRectF& area, const ResultsSummary& summary,
                        const TextTable& texts, const ReadingsChartOptions& options = {});
