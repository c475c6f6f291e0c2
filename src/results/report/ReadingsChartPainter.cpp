/*
 * Lays out and paints the readings chart on any QPainter. LayOutReadingsChart works out the plot
 * rectangle, the scale, the grid step and the date labels from the area, the font, the summary and
 * the span. PaintReadingsChart calls it with the same font it sets on the painter, so a widget
 * that calls LayOutReadingsChart with ReadingsChartFont gets the geometry that was drawn. Painting
 * goes in this order: grid and reading labels, unit, time labels, plot frame, the thinned line,
 * dots by result, then the legend and the alcohol rule. The painter is saved on entry and restored
 * before each return.
 */
#include "results/report/ReadingsChartPainter.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "results/CalibrationStatus.h"
#include "results/CalibrationTexts.h"
#include "results/ReadingsThinning.h"
#include "results/ResultMeaningTexts.h"
#include "results/ResultsFileTexts.h"

namespace {

// The dots and the legend use the same colours, so each legend entry matches its dots.
const QColor kPositive(200, 0, 0);
const QColor kTrace(235, 120, 0);
const QColor kNegative(0, 128, 0);
const QColor kGridLine(215, 215, 215);

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A "nice" step (1, 2 or 5 times a power of ten) that divides range into about n parts.
double NiceStep(double range, int n) {
    // A range of zero or less would break log10, so it gets step 1.
    if (range <= 0) return 1;
    const double raw = range / n;
    // Example: range 0.45 in 4 parts gives raw 0.1125 and power 0.1. 1×0.1 is too small, so the
    // result is 2×0.1 = 0.2.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * power) return f * power;
    return 10 * power;
}

QString AxisNumber(double value, double step) {
    // The decimals are those the step needs: step 0.2 gives ceil(0.699) = 1 and step 0.05 gives 2.
    // Steps of 1 or more get none, and at most 4 are shown.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::number(value, 'f', std::min(decimals, 4));
}

QDateTime DateTimeOf(std::chrono::sys_seconds when) {
    // Read as UTC, a moment's clock reading is shown unchanged, whatever the machine's time zone.
    return QDateTime::fromSecsSinceEpoch(when.time_since_epoch().count(), QTimeZone::utc());
}

// What "alcohol found" means, right-aligned on the line at y (its top).
void PaintAlcoholRule(QPainter& painter, const QRectF& area, double y, const TextTable& texts) {
    // Measured with the painter's current font, so the rule gets one line of the chart's text
    // height.
    const QFontMetricsF metrics(painter.font());
    const QString rule = Q(FillFormat(Text(texts, kAlcoholFoundRule), {AlcoholWord(texts)}));
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QRectF(area.left(), y, area.width() - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, rule);
    // Black again for the text that follows.
    painter.setPen(Qt::black);
}

// Dates at the start, the quarters and the end of the span.
constexpr int kTimeLabels = 5;

QString TimeLabelDate(std::int64_t secs) {
    return DateTimeOf(std::chrono::sys_seconds{std::chrono::seconds{secs}})
        .toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace

QFont ReadingsChartFont(QFont base) {
    base.setPointSizeF(7.5);
    return base;
}

ReadingsChartLayout LayOutReadingsChart(const QRectF& area, const QFont& font,
                                        const ResultsSummary& summary, TimeSpan span) {
    ReadingsChartLayout layout;
    // With no points the plot is the whole area, and Step and the labels keep their defaults.
    layout.Empty = summary.Points.empty();
    if (layout.Empty) {
        layout.Plot = area;
        return layout;
    }
    const QFontMetricsF metrics(font);
    // Axes: readings from 0 to a little above the highest, time across span.
    layout.Step = NiceStep(std::max(summary.ChartMax, 0.01), 4);
    // The max keeps top at least one step when ChartMax is 0, where the ceil gives 0.
    const double top =
        std::max(layout.Step, std::ceil(summary.ChartMax / layout.Step) * layout.Step);
    // The reading-label column is as wide as the top value's label plus 6.
    const double labelWidth = metrics.horizontalAdvance(AxisNumber(top, layout.Step)) + 6;
    // Room above the plot for the unit and the legend (with what counts as
    // alcohol found below it), clear of the top label.
    const double legendHeight = metrics.height() * 3;
    // The plot starts below three text lines (unit, legend, rule). Two lines plus 4 are left below
    // it for the date and time rows, and 4 on the right.
    layout.Plot =
        QRectF(area.left() + labelWidth, area.top() + legendHeight, area.width() - labelWidth - 4,
               area.height() - legendHeight - 2 * metrics.height() - 4);
    // Maps the span across the plot's width and 0 to top up its height from the bottom edge.
    layout.Scale = {
        span, layout.Plot.left(), layout.Plot.width(), layout.Plot.bottom(), layout.Plot.height(),
        top};
    for (int i = 0; i < kTimeLabels; ++i)
        layout.TimeLabels << TimeLabelDate(span.First + span.Length() * i / (kTimeLabels - 1));
    return layout;
}

void PaintReadingsChart(QPainter& painter, const QRectF& area, const ResultsSummary& summary,
                        const TextTable& texts, const ReadingsChartOptions& options) {
    painter.save();
    const QFont font = ReadingsChartFont(painter.font());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    painter.setPen(QPen(Qt::black, 0.6));
    painter.setBrush(Qt::NoBrush);

    const auto& points = summary.Points;
    // Without points there are no axes: a frame, the no-readings message and the rule at the top.
    if (points.empty()) {
        painter.drawRect(area);
        painter.drawText(area, Qt::AlignCenter, Q(Text(texts, kChartNoReadings)));
        PaintAlcoholRule(painter, area, area.top() + 2, texts);
        painter.restore();
        return;
    }

    // When unset, the span is the whole time of the tests; a set span zooms.
    const TimeSpan full = FullTimeSpan(points);
    const TimeSpan span = options.Span.value_or(full);
    const ReadingsChartLayout layout = LayOutReadingsChart(area, font, summary, span);
    const QRectF& plot = layout.Plot;
    const ChartScale& scale = layout.Scale;
    const double step = layout.Step;
    // The width of the reading-label column, taken back from where the layout put the plot.
    const double labelWidth = plot.left() - area.left();

    // Grid lines and labels of the reading axis, with the unit above it.
    for (double v = 0; v <= scale.Top + step / 2; v += step) {
        const double y = scale.Y(v);
        painter.setPen(QPen(kGridLine, 0.4));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(area.left(), y - metrics.height() / 2, labelWidth - 3, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, AxisNumber(v, step));
    }
    // The unit gets only the left half, clear of the legend on the right.
    painter.drawText(QRectF(area.left(), area.top(), area.width() / 2, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, Q(summary.ChartUnit));

    // Time axis: five dates (with the time below) across the span.
    for (int i = 0; i < kTimeLabels; ++i) {
        const double x = plot.left() + plot.width() * i / (kTimeLabels - 1);
        // The same moment as layout.TimeLabels[i], needed again here for the time row.
        const auto secs = span.First + span.Length() * i / (kTimeLabels - 1);
        const QString& date = layout.TimeLabels[i];
        const QString time = DateTimeOf(std::chrono::sys_seconds{std::chrono::seconds{secs}})
                                 .toString(QStringLiteral("HH:mm"));
        const double w = std::max(metrics.horizontalAdvance(date), 1.0) + 4;
        // Keeps the end labels inside the area: the first may reach into the label column, and the
        // last is moved left.
        const double left = std::clamp(x - w / 2, area.left(), area.right() - w);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.drawText(QRectF(left, plot.bottom() + 3, w, metrics.height()), Qt::AlignCenter,
                         date);
        painter.drawText(QRectF(left, plot.bottom() + 3 + metrics.height(), w, metrics.height()),
                         Qt::AlignCenter, time);
    }
    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawRect(plot);

    // The readings as one thin line, then a dot per test: green without
    // alcohol, orange for a trace, red (and larger) with alcohol. Only the tests that shape the
    // picture at this resolution are drawn; a part of the span is drawn inside the plot.
    const int columns =
        std::max(1, static_cast<int>(std::ceil(plot.width() * options.ColumnsPerUnit)));
    // Example: a plot 500 wide with ColumnsPerUnit 2 gives 1000 columns. ThinReadings returns
    // indices into points, in the order the line is drawn.
    const std::vector<std::size_t> drawn = ThinReadings(points, span, columns);
    // When zoomed, tests outside the span are clipped. The 2.5 margin keeps whole the dots (radius
    // up to 2) that sit on the plot's edge.
    if (span != full) painter.setClipRect(plot.adjusted(-2.5, -2.5, 2.5, 2.5));
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(drawn.size()));
    for (std::size_t i : drawn)
        line << QPointF(scale.X(points[i].When.time_since_epoch().count()),
                        scale.Y(points[i].Value));
    // The line is clipped tightly to the plot; restore brings back the looser clip for the dots.
    painter.save();
    if (span != full) painter.setClipRect(plot);
    painter.setPen(QPen(QColor(120, 120, 160), 0.4));
    painter.drawPolyline(line);
    painter.restore();
    painter.setPen(Qt::NoPen);
    // Positive wins over Trace, so a point that is both is red.
    const auto resultOf = [](const ReadingPoint& p) {
        return p.Positive ? TestResult::Alcohol : p.Trace ? TestResult::Trace : TestResult::None;
    };
    // Alcohol comes last, so red dots lie over green and orange ones where they meet.
    for (TestResult result : {TestResult::None, TestResult::Trace, TestResult::Alcohol}) {
        const bool alcohol = result == TestResult::Alcohol;
        painter.setBrush(alcohol ? kPositive : result == TestResult::Trace ? kTrace : kNegative);
        const double r = alcohol ? 2.0 : result == TestResult::Trace ? 1.6 : 1.2;
        // line[k] is the position of points[drawn[k]], so the polyline gives the dot centres.
        for (std::size_t k = 0; k < drawn.size(); ++k)
            if (resultOf(points[drawn[k]]) == result) painter.drawEllipse(line[k], r, r);
    }
    // The legend and rule lie above the plot, outside any clip.
    painter.setClipping(false);

    // Legend at the top right; a trace is named only where there is one.
    std::vector<std::pair<QString, QColor>> legend{{Q(Text(texts, kChartNoAlcohol)), kNegative}};
    if (summary.Traces > 0) legend.emplace_back(Q(Text(texts, kMeaningTrace)), kTrace);
    legend.emplace_back(Q(Text(texts, kChartAlcohol)), kPositive);
    // Each entry takes its text width plus 20. Stepping back by all of them makes the legend end
    // at the area's right edge.
    double x = area.right();
    for (const auto& entry : legend) x -= metrics.horizontalAdvance(entry.first) + 20;
    const double y = area.top() + metrics.height() / 2;
    for (const auto& [label, colour] : legend) {
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        // Each entry has its dot 3 past x and its text 9 past x.
        painter.drawEllipse(QPointF(x + 3, y), 2.5, 2.5);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 9, y + metrics.ascent() / 2 - 1), label);
        x += metrics.horizontalAdvance(label) + 20;
    }
    // The rule goes one line below the legend.
    PaintAlcoholRule(painter, area, area.top() + metrics.height(), texts);
    painter.restore();
}
