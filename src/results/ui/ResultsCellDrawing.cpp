/*
 * Paints the cells of the results grid. CellColours picks text and background colours, and
 * DrawResultsCell fills a cell and places its text. The record-cell delegate and the header view
 * both go through these two, so fixed cells and record cells are laid out alike. Fixed cells also
 * get a dark dividing line.
 */
#include "results/ui/ResultsCellDrawing.h"

#include <QPainter>
#include <QPalette>

#include "core/ResultsGrid.h"
#include "results/ui/ResultsGridModel.h"

ResultsCellColours CellColours(bool fixedCell, const QString& mark, const QPalette& palette) {
    // Fixed cells ignore the mark.
    if (fixedCell) return {QColor(0, 0, 0), palette.color(QPalette::Button)};
    if (mark == QLatin1String(kMarkRed)) return {QColor(255, 0, 0), QColor(255, 255, 255)};
    if (mark == QLatin1String(kMarkGreen)) return {QColor(0, 128, 0), QColor(255, 255, 255)};
    // Any other mark, an empty one included, gives blue.
    return {QColor(0, 0, 255), QColor(255, 255, 255)};
}

void DrawResultsCell(QPainter& painter, const QRect& cell, const QString& text,
                     const ResultsCellColours& colours) {
    painter.save();
    painter.fillRect(cell, colours.Background);
    // The clip is intersected with the caller's clip, so long text is cut at the cell. It ends at
    // restore.
    painter.setClipRect(cell, Qt::IntersectClip);
    const QFontMetrics metrics = painter.fontMetrics();
    // Edges as the grid counts them: right and bottom lie just outside the cell.
    const int right = cell.left() + cell.width();
    const int bottom = cell.top() + cell.height();
    // Example: left 10, width 40, text 20 wide gives x = (10 + 50 − 20) / 2 + 2 = 22.
    const int x = (cell.left() + right - metrics.horizontalAdvance(text)) / 2 + 2;
    const int y = (cell.top() + bottom - metrics.height()) / 2 + 2;
    painter.setPen(colours.Text);
    // drawText takes the baseline, so ascent is added to the text's top.
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    painter.restore();
}

void ResultsCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The cell keeps its own colours; a selected cell gets a frame around them,
    // so the keyboard's place in the grid can be seen.
    painter->save();
    painter->setFont(option.font);
    // Record cells are never fixed, so the mark alone decides their colour.
    DrawResultsCell(
        *painter, option.rect, index.data(Qt::DisplayRole).toString(),
        CellColours(false, index.data(ResultsGridModel::MarkRole).toString(), option.palette));
    if (option.state & QStyle::State_Selected) {
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A 2-wide pen inset by 1 keeps the frame inside the cell.
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

ResultsHeaderView::ResultsHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    // Sections keep fixed sizes and react to neither clicks nor selection.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void ResultsHeaderView::PaintFixedCell(QPainter& painter, const QRect& rect, const QString& text,
                                       const QPalette& palette) {
    // The last pixel column and row carry the line that parts the fixed cells.
    const QRect cell = rect.adjusted(0, 0, -1, -1);
    DrawResultsCell(painter, cell, text, CellColours(true, QString(), palette));
    painter.save();
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.restore();
}

void ResultsHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // With no model the section is still painted, just without text.
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    PaintFixedCell(*painter, rect, text, palette());
}
