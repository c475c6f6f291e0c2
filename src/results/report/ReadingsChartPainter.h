#pragma once
// The chart of readings over time, drawn with a QPainter: one point per test on
// a time axis, the tests that found alcohol marked red. The printed report uses
// it; the results window shows the same chart with Qt Charts.

#include <QRectF>

#include "core/TextTable.h"
#include "results/ResultsSummary.h"

class QPainter;

void PaintReadingsChart(QPainter& painter, const QRectF& area, const ResultsSummary& summary,
                        const TextTable& texts);
