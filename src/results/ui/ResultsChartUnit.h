#pragma once
// The chart panel of the results window: the readings over time, one point per
// test, the tests that found alcohol in red, drawn with Qt Charts.

#include <QWidget>

#include "core/TextTable.h"
#include "results/ResultsSummary.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

class TResultsChart : public QWidget {
    Q_OBJECT
  public:
    explicit TResultsChart(QWidget* parent = nullptr);

    // Shows the readings of summary (replacing what was shown).
    void ShowSummary(const ResultsSummary& summary, const TextTable& texts);

    // What is shown, for tests: points on the line, points marked as alcohol found.
    int PointCount() const;
    int PositiveCount() const;

    QChartView* View = nullptr;

  private:
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QScatterSeries* negatives_ = nullptr;
    QScatterSeries* positives_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
};
