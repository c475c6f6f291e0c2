#pragma once
// Which readings a chart needs to draw to look as if it drew every one: a
// chart a few hundred pixels wide cannot show 65,535 tests apart, so of the
// tests that fall into one pixel column only those that shape the picture are
// kept (the highest and lowest reading, and the first and last for the line to
// the neighbouring columns), and every test that found alcohol, so that no red
// dot is ever left out.

#include <cstddef>
#include <vector>

#include "results/ReadingsChartScale.h"
#include "results/ResultsSummary.h"

// Indices into points (oldest first), in ascending order, of the tests to draw
// for a chart of columns pixel columns across span: every test in span when
// there are no more than four per column, else per column the first, last,
// lowest and highest reading and every test that found alcohol. The nearest
// test on either side outside span is kept too, for the line to leave the plot
// in the right direction.
std::vector<std::size_t> ThinReadings(const std::vector<ReadingPoint>& points, TimeSpan span,
                                      int columns);
