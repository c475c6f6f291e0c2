/*
 * Another results chart, built on Qt Charts rather than painted. The constructor builds a QChart
 * with one line through all tests and two scatter series (green without alcohol, red with it). All
 * three share a date-time axis and a value axis, inside a QChartView that fills the widget.
 * ShowSummary replaces every series' points and resets both axes. PointCount and PositiveCount
 * read the counts back from the series. Every test is passed to the series, and a trace is green
 * unless Positive is also set.
 */
#include "results/ui/ResultsChartUnit.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "results/CalibrationTexts.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Milliseconds since the epoch of a test's wall-clock time, placed as UTC so
// that no time zone moves it.
qreal AxisTime(std::chrono::sys_seconds when) {
    // QDateTimeAxis positions are milliseconds since the epoch.
    return static_cast<qreal>(when.time_since_epoch().count()) * 1000.0;
}

}  // namespace

TResultsChart::TResultsChart(QWidget* parent) : QWidget(parent) {
    setObjectName("ResultsChart");
    // Once given to the QChartView below, the chart is owned by the view.
    chart_ = new QChart();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundRoundness(0);
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->legend()->setFont(QFont(font().family(), 8));

    line_ = new QLineSeries(chart_);
    line_->setPen(QPen(QColor(120, 120, 160), 1));
    negatives_ = new QScatterSeries(chart_);
    negatives_->setMarkerSize(5);
    negatives_->setColor(QColor(0, 128, 0));
    negatives_->setBorderColor(QColor(0, 128, 0));
    positives_ = new QScatterSeries(chart_);
    positives_->setMarkerSize(8);
    positives_->setColor(QColor(220, 0, 0));
    positives_->setBorderColor(QColor(220, 0, 0));
    chart_->addSeries(line_);
    chart_->addSeries(negatives_);
    chart_->addSeries(positives_);
    // Hidden after addSeries, which creates the marker, so the legend names only the two dot
    // series.
    chart_->legend()->markers(line_).first()->setVisible(false);

    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("dd/MM/yyyy"));
    timeAxis_->setTickCount(5);
    timeAxis_->setLabelsFont(QFont(font().family(), 7));
    valueAxis_ = new QValueAxis(chart_);
    valueAxis_->setLabelsFont(QFont(font().family(), 7));
    valueAxis_->setTickCount(5);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    // Each series is attached to both axes after addAxis, so all three share one coordinate
    // system.
    for (QXYSeries* series : {static_cast<QXYSeries*>(line_), static_cast<QXYSeries*>(negatives_),
                              static_cast<QXYSeries*>(positives_)}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
    }

    View = new QChartView(chart_, this);
    View->setObjectName("ChartView");
    View->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
}

void TResultsChart::ShowSummary(const ResultsSummary& summary, const TextTable& texts) {
    negatives_->setName(Q(Text(texts, kChartNoAlcohol)));
    positives_->setName(Q(Text(texts, kChartAlcohol)));

    // all keeps every point in order for the line; each point also goes to yes or no by Positive.
    QList<QPointF> all, no, yes;
    all.reserve(static_cast<qsizetype>(summary.Points.size()));
    for (const ReadingPoint& p : summary.Points) {
        const QPointF at(AxisTime(p.When), p.Value);
        all.append(at);
        (p.Positive ? yes : no).append(at);
    }
    // replace() hands the points over at once: one redraw for 65,535 tests.
    line_->replace(all);
    negatives_->replace(no);
    positives_->replace(yes);

    if (summary.Points.empty()) {
        chart_->setTitle(Q(Text(texts, kChartNoReadings)));
        // With no tests the axes still get valid ranges: the last day and 0 to 1.
        timeAxis_->setRange(QDateTime::currentDateTimeUtc().addDays(-1),
                            QDateTime::currentDateTimeUtc());
        valueAxis_->setRange(0, 1);
        return;
    }
    chart_->setTitle(QString());
    // The range runs from the front point to the back point, so Points must be in time order.
    auto first = summary.Points.front().When.time_since_epoch().count();
    auto last = summary.Points.back().When.time_since_epoch().count();
    // A single moment is widened by an hour each way, so the range is not empty.
    if (first == last) {
        first -= 3600;
        last += 3600;
    }
    timeAxis_->setRange(QDateTime::fromSecsSinceEpoch(first, QTimeZone::utc()),
                        QDateTime::fromSecsSinceEpoch(last, QTimeZone::utc()));
    // Spans under two days show the time instead of the year.
    timeAxis_->setFormat(last - first < 2 * 86400 ? QStringLiteral("dd/MM HH:mm")
                                                  : QStringLiteral("dd/MM/yyyy"));
    // 10% of headroom, e.g. 0.45 gives 0.495, which applyNiceNumbers then rounds to round ticks.
    const double top = summary.ChartMax > 0 ? summary.ChartMax * 1.1 : 1.0;
    valueAxis_->setRange(0, top);
    valueAxis_->applyNiceNumbers();
    valueAxis_->setTitleText(Q(summary.ChartUnit));
    valueAxis_->setTitleFont(QFont(font().family(), 7));
}

int TResultsChart::PointCount() const {
    // The line holds every test, so its count is the number of tests.
    return static_cast<int>(line_->count());
}

int TResultsChart::PositiveCount() const {
    return static_cast<int>(positives_->count());
}
