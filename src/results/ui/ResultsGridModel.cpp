/*
 * Serves a ResultsGrid to Qt views, passing grid row 0 and column 0 out as header text and the
 * rest as cells, so every index is shifted by one. SetGrid replaces the whole grid under a model
 * reset.
 */
#include "results/ui/ResultsGridModel.h"

#include <algorithm>
#include <string_view>

namespace {

QString Q(std::string_view text) {
    // The explicit size is needed because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void ResultsGridModel::SetGrid(ResultsGrid grid) {
    // The reset brackets the swap so that attached views drop their old indexes first.
    beginResetModel();
    grid_ = std::move(grid);
    endResetModel();
}

QString ResultsGridModel::CornerText() const {
    return Q(grid_.Cell(0, 0));
}

int ResultsGridModel::rowCount(const QModelIndex& parent) const {
    // One less for the title row; max keeps an empty grid at 0, not -1.
    return parent.isValid() ? 0 : std::max(0, grid_.RowCount() - 1);
}

int ResultsGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, grid_.ColCount - 1);
}

QVariant ResultsGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Cell takes the column first: model (0, 0) reads grid cell (1, 1).
            return Q(grid_.Cell(index.column() + 1, index.row() + 1));
        case MarkRole:
            return Q(grid_.Mark(index.row() + 1));
        default:
            return {};
    }
}

QVariant ResultsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Horizontal) return Q(grid_.Cell(section + 1, 0));
    return Q(grid_.Cell(0, section + 1));
}

Qt::ItemFlags ResultsGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable
}
