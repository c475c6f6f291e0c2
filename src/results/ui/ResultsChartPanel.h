#pragma once
// The chart panel of the results window: the readings over time, one point per
// test, the tests that found alcohol in red, drawn by the same painter as the
// printed report and thinned to what the panel's pixels can show. The pointer
// names the nearest test in a tooltip; the mouse wheel or a drag across the
// chart zooms on a date range, a double-click or the "Whole range" button
// shows every test again.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/TextTable.h"
#include "results/ReadingsChartScale.h"
#include "results/ResultsSummary.h"
#include "results/report/ReadingsChartPainter.h"

class QToolButton;

class TResultsChartPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TResultsChartPanel(QWidget* parent = nullptr);

    // Shows the readings of summary, every test at first (replacing what was
    // shown). texts stays in use while the panel shows them.
    void ShowSummary(ResultsSummary summary, const TextTable& texts);

    // The result a test's grid row shows ("0.45 mg/l", "Alcohol"), for the
    // tooltip; without it the reading and the chart's unit are named.
    std::function<std::string(int row)> ResultText;

    // What is shown: tests on the time axis, of them those that found alcohol,
    // and the span of time in view (the whole span unless zoomed).
    int PointCount() const;
    int PositiveCount() const;
    TimeSpan ShownSpan() const { return span_; }
    bool Zoomed() const { return span_ != full_; }
    // The dates under the time axis (none without a test with a date).
    QStringList TimeLabels() const;

    // Zooms on span (kept inside the tests' span), or back to every test.
    void ZoomTo(TimeSpan span);
    void ResetZoom();

    // The tooltip for the pointer at pos: the nearest test's date, time and
    // result, or "" when no test is drawn near pos.
    QString ToolTipAt(QPoint pos) const;

    // Where the chart's parts are in the panel now.
    ReadingsChartLayout Layout() const;

    QToolButton* WholeRangeButton = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QRectF ChartArea() const;
    void SpanChanged();
    void PlaceWholeRangeButton();

    ResultsSummary summary_;
    const TextTable* texts_ = nullptr;
    TextTable noTexts_;
    TimeSpan full_;
    TimeSpan span_;
    std::optional<int> dragFrom_;  // x where a drag across the plot began
    int dragTo_ = 0;
    std::optional<std::size_t> hovered_;  // the test the tooltip names
};
