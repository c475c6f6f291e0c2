// The results window's keys and grid helpers: Esc, Ctrl+S, Ctrl+O, copying the
// selected cells, and columns that fill the window.

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "core/TextTable.h"
#include "platform/gui/Keyboard.h"
#include "results/ResultsStatusTexts.h"
#include "results/ui/ResultsGridModel.h"
#include "results/ui/ViewUnit.h"
#include "results/ui/WatchUnit.h"

void TViewForm::BuildKeys() {
    // Esc closes the detail pop-up first, then the window.
    AddShortcut(this, QKeySequence(Qt::Key_Escape), [this] {
        if (detail_) {
            CloseDetailWindow();
        } else {
            close();
        }
    });
    AddShortcut(this, QKeySequence::Save, [this] {
        if (Button2->isEnabled()) Button2Click();
    });
    // Also while Open is off: during a download Ctrl+O says that the device is
    // busy, and once the device is free it opens.
    AddShortcut(this, QKeySequence::Open, [this] { Button1Click(); });
    StringGrid1->setToolTip(QString::fromStdString(Text(s_.Texts, kGridHint)));
    StringGrid1->setAccessibleName(QStringLiteral("Results grid"));
    StringGrid1->setTabKeyNavigation(false);
    // A block of cells can be selected (Shift with the arrows or the mouse) and copied.
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabOrder(StringGrid1, Button1);
    setTabOrder(Button1, Button2);
}

std::string TViewForm::SelectedCellsText() const {
    const QModelIndexList selected = StringGrid1->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    // The view's cells are the grid's from row 1 and column 1 on.
    const ResultsGrid& grid = model_->Grid();
    std::vector<std::vector<std::string>> rows;
    for (int r = top; r <= bottom; ++r) {
        std::vector<std::string> row;
        for (int c = left; c <= right; ++c)
            row.push_back(StringGrid1->selectionModel()->isSelected(model_->index(r, c))
                              ? std::string(grid.Cell(c + 1, r + 1))
                              : std::string());
        rows.push_back(std::move(row));
    }
    return TabSeparated(rows);
}

void TViewForm::CopySelectedCells() {
    const std::string text = SelectedCellsText();
    if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void TViewForm::FitColumns() {
    // The columns keep the widths the grid asks for; the last one takes the
    // room that is left, so the columns fill a wider window.
    const ResultsGrid& grid = model_->Grid();
    if (grid.ColCount < 2) return;
    int used = 0;
    for (int c = 1; c < grid.ColCount - 1; ++c) used += grid.ColWidth(c);
    const int last = grid.ColWidth(grid.ColCount - 1);
    const int room = StringGrid1->viewport()->width() - used;
    StringGrid1->setColumnWidth(grid.ColCount - 2, std::max(last, room));
}
