/*
 * Interactive widget for the readings chart. It holds the summary, the whole time span (full_) and
 * the span shown (span_). paintEvent draws through PaintReadingsChart, then adds the hover ring
 * and the drag band. Hit tests use Layout(), which lays out the same area with the same font as
 * painting, so pointer positions match the drawn points. Every change of span goes through
 * SpanChanged, which shows the whole-range button only when zoomed, drops the hover and repaints.
 * Until ShowSummary, texts_ points at the empty noTexts_.
 */
#include "results/ui/ResultsChartPanel.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "results/ChartTexts.h"
#include "results/ResultMeaningTexts.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// How near the pointer a test must be drawn for the tooltip to name it.
constexpr double kReach = 8;
// A drag shorter than this is a click, not a range.
constexpr int kShortestDrag = 4;
// One notch of the mouse wheel: the span shown shrinks (or grows) by a fifth.
constexpr double kWheelFactor = 0.8;

}  // namespace

TResultsChartPanel::TResultsChartPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("ResultsChart");
    // Tracking sends move events with no button held, which the tooltip needs.
    setMouseTracking(true);
    // paintEvent fills every pixel white, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    WholeRangeButton = new QToolButton(this);
    WholeRangeButton->setObjectName("ChartWholeRange");
    WholeRangeButton->hide();
    connect(WholeRangeButton, &QToolButton::clicked, this, &TResultsChartPanel::ResetZoom);
    // texts_ is never null, even before ShowSummary.
    texts_ = &noTexts_;
}

void TResultsChartPanel::ShowSummary(ResultsSummary summary, const TextTable& texts) {
    summary_ = std::move(summary);
    texts_ = &texts;
    full_ = FullTimeSpan(summary_.Points);
    span_ = full_;
    // An old hover index could point past the new points.
    hovered_.reset();
    dragFrom_.reset();
    WholeRangeButton->setText(Q(Text(texts, kChartWholeRange)));
    // Clears a zoom hint left from the earlier summary.
    setToolTip(QString());
    SpanChanged();
}

int TResultsChartPanel::PointCount() const {
    return static_cast<int>(summary_.Points.size());
}

int TResultsChartPanel::PositiveCount() const {
    return static_cast<int>(std::count_if(summary_.Points.begin(), summary_.Points.end(),
                                          [](const ReadingPoint& p) { return p.Positive; }));
}

QStringList TResultsChartPanel::TimeLabels() const {
    return Layout().TimeLabels;
}

void TResultsChartPanel::ZoomTo(TimeSpan span) {
    // With no points there is no span to zoom.
    if (summary_.Points.empty()) return;
    span_ = SpanBetween(span.First, span.Last, full_);
    SpanChanged();
}

void TResultsChartPanel::ResetZoom() {
    span_ = full_;
    SpanChanged();
}

void TResultsChartPanel::SpanChanged() {
    WholeRangeButton->setVisible(Zoomed());
    PlaceWholeRangeButton();
    hovered_.reset();
    update();
}

void TResultsChartPanel::PlaceWholeRangeButton() {
    // Top centre: the unit is written at the left, the legend at the right.
    WholeRangeButton->adjustSize();
    // The button is centred horizontally, 1 pixel from the top, after adjustSize gives it its
    // width for the current text.
    WholeRangeButton->move((width() - WholeRangeButton->width()) / 2, 1);
}

QRectF TResultsChartPanel::ChartArea() const {
    // Margins of 6 on the left and 4 elsewhere; painting and hit tests share this area.
    return QRectF(rect()).adjusted(6, 4, -4, -4);
}

ReadingsChartLayout TResultsChartPanel::Layout() const {
    return LayOutReadingsChart(ChartArea(), ReadingsChartFont(font()), summary_, span_);
}

QString TResultsChartPanel::ToolTipAt(QPoint pos) const {
    const ReadingsChartLayout layout = Layout();
    if (layout.Empty) return QString();
    // Only a test drawn within kReach pixels of pos counts.
    const auto nearest = NearestReading(summary_.Points, layout.Scale, pos.x(), pos.y(), kReach);
    if (!nearest) return QString();
    const ReadingPoint& p = summary_.Points[*nearest];
    const QDateTime when =
        QDateTime::fromSecsSinceEpoch(p.When.time_since_epoch().count(), QTimeZone::utc());
    // Without ResultText, or when it gives an empty cell, the text is the value and unit, e.g.
    // 0.45 and "mg/l" give "0.45 mg/l".
    std::string result = ResultText ? TrimmedCell(ResultText(p.Row)) : std::string();
    if (result.empty()) result = QString::number(p.Value).toStdString() + " " + summary_.ChartUnit;
    // A trace is shown as zero: the tooltip says why the point is not green.
    if (p.Trace) result += " (" + Text(*texts_, kMeaningTrace) + ")";
    // UTC, as on the chart's time axis.
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("\n") + Q(result);
}

void TResultsChartPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    ReadingsChartOptions options;
    options.Span = span_;
    // The device pixel ratio sets how many columns the tests are thinned to, so a high-density
    // screen shows more tests.
    options.ColumnsPerUnit = devicePixelRatioF();
    PaintReadingsChart(painter, ChartArea(), summary_, *texts_, options);

    const ReadingsChartLayout layout = Layout();
    if (layout.Empty) return;
    // The bound check skips a hover index that no longer fits the points.
    if (hovered_ && *hovered_ < summary_.Points.size()) {
        // A ring around the test the tooltip names.
        const ReadingPoint& p = summary_.Points[*hovered_];
        painter.setPen(QPen(QColor(30, 30, 30), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(
            QPointF(layout.Scale.X(p.When.time_since_epoch().count()), layout.Scale.Y(p.Value)),
            4.5, 4.5);
    }
    // The band shows only once the drag is as long as a real one, clamped to the plot.
    if (dragFrom_ && std::abs(dragTo_ - *dragFrom_) >= kShortestDrag) {
        // The range a drag selects, across the plot's height.
        const double left = std::clamp<double>(std::min(*dragFrom_, dragTo_), layout.Plot.left(),
                                               layout.Plot.right());
        const double right = std::clamp<double>(std::max(*dragFrom_, dragTo_), layout.Plot.left(),
                                                layout.Plot.right());
        const QRectF band(left, layout.Plot.top(), right - left, layout.Plot.height());
        painter.fillRect(band, QColor(70, 110, 200, 50));
        painter.setPen(QPen(QColor(70, 110, 200), 1));
        painter.drawRect(band);
    }
}

void TResultsChartPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Points move with the size, so the old hover no longer marks the right place.
    hovered_.reset();
    PlaceWholeRangeButton();
}

void TResultsChartPanel::wheelEvent(QWheelEvent* event) {
    const ReadingsChartLayout layout = Layout();
    // 120 a notch of a wheel; a touchpad sends parts of one.
    const double notches = event->angleDelta().y() / 120.0;
    if (layout.Empty || notches == 0) {
        // Ignored, the event goes on to the parent.
        event->ignore();
        return;
    }
    const double x = std::clamp(event->position().x(), layout.Plot.left(), layout.Plot.right());
    span_ = ZoomedSpan(span_, full_, layout.Scale.TimeAt(x), std::pow(kWheelFactor, notches));
    SpanChanged();
    event->accept();
}

void TResultsChartPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !Layout().Empty) {
        // A drag starts only on a non-empty chart; both ends begin at the press.
        dragFrom_ = dragTo_ = event->position().toPoint().x();
        QToolTip::hideText();
    }
    QWidget::mousePressEvent(event);
}

void TResultsChartPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // While dragging there is no hover tracking, just a repaint of the band.
    if (dragFrom_) {
        dragTo_ = pos.x();
        update();
        return;
    }
    const ReadingsChartLayout layout = Layout();
    std::optional<std::size_t> nearest;
    if (!layout.Empty)
        nearest = NearestReading(summary_.Points, layout.Scale, pos.x(), pos.y(), kReach);
    if (nearest != hovered_) {
        hovered_ = nearest;
        update();
    }
    if (nearest)
        QToolTip::showText(event->globalPosition().toPoint(), ToolTipAt(pos), this);
    else
        QToolTip::hideText();
    // The zoom hint is shown only away from any test and when there is something to zoom.
    setToolTip(nearest || layout.Empty ? QString() : Q(Text(*texts_, kChartZoomHint)));
}

void TResultsChartPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragFrom_) {
        const int from = *dragFrom_;
        const int to = event->position().toPoint().x();
        // Cleared first, so the repaint that follows draws no band.
        dragFrom_.reset();
        if (std::abs(to - from) >= kShortestDrag) {
            // A drag past the plot's edge ends at the edge.
            const ReadingsChartLayout layout = Layout();
            auto at = [&](int x) {
                return layout.Scale.TimeAt(
                    std::clamp<double>(x, layout.Plot.left(), layout.Plot.right()));
            };
            // ZoomTo repaints through SpanChanged.
            ZoomTo({at(std::min(from, to)), at(std::max(from, to))});
        } else {
            update();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void TResultsChartPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // No drag stays open after a double-click.
    dragFrom_.reset();
    ResetZoom();
    event->accept();
}

void TResultsChartPanel::leaveEvent(QEvent* event) {
    // Removes the ring once the pointer is gone.
    if (hovered_) {
        hovered_.reset();
        update();
    }
    QWidget::leaveEvent(event);
}
