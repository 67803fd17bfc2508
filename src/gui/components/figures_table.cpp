/*
 * Shows name and value pairs in a read-only table and makes the matching red problem label.
 */
#include "gui/components/figures_table.h"

#include <QHeaderView>
#include <QLabel>

namespace zn::gui {

FiguresTable::FiguresTable(int min_height, QWidget* parent) : QTableWidget(0, 2, parent) {
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMinimumHeight(min_height);
}

// Shrinking the row count deletes surplus rows, and setItem takes ownership and deletes the item
// it replaces, so repeated calls do not pile up. An empty list leaves no rows.
void FiguresTable::show_rows(const std::vector<std::pair<QString, QString>>& rows) {
    setRowCount(static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        setItem(static_cast<int>(k), 0, new QTableWidgetItem(rows[k].first));
        setItem(static_cast<int>(k), 1, new QTableWidgetItem(rows[k].second));
    }
    // Done after filling, as the width comes from the new names.
    resizeColumnToContents(0);
}

QLabel* problem_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet("color: #e04040");
    return label;
}

}  // namespace zn::gui
