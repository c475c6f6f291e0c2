#pragma once
// Texts of the results window's chart panel: its zoom, as (section, offset,
// fallback) lookups in the language file.

#include "core/TextTable.h"

inline constexpr TextRef kChartWholeRange{"[Chart]", 0, "Whole range"};
inline constexpr TextRef kChartZoomHint{
    "[Chart]", 1,
    "Mouse wheel or drag across the chart: zoom on a date range. Double-click: the whole range."};

inline constexpr TextRef kChartTexts[] = {kChartWholeRange, kChartZoomHint};
