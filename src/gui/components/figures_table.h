#pragma once
// The two-column table of named figures that the analysis windows show
// (eye, jitter): read-only, no headers, the values' column stretched.

#include <QString>
#include <QTableWidget>

#include <utility>
#include <vector>

class QLabel;

namespace zn::gui {

class FiguresTable : public QTableWidget {
    Q_OBJECT
public:
    FiguresTable(int min_height, QWidget* parent = nullptr);
    // The rows, name and value, replacing what was shown.
    void show_rows(const std::vector<std::pair<QString, QString>>& rows);
};

// The red line an analysis window says its problem in.
QLabel* problem_label(QWidget* parent);

}  // namespace zn::gui
