#pragma once
// A caption beside a fixed-width drop-down of (text, value) entries.

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;

namespace zn::gui {

class CaptionedCombo : public QWidget {
    Q_OBJECT
public:
    using Entries = std::vector<std::pair<QString, double>>;
    CaptionedCombo(const QString& caption, Entries entries, int default_index, int width,
                   std::function<void()> on_change, QWidget* parent = nullptr);
    double value() const;
    QString text() const;
    // Selects an entry by its text; false when there is no such entry.
    bool select(const QString& text);
    int index() const;
    void set_index(int index);
    const Entries& entries() const { return _entries; }

    QLabel* label;
    QComboBox* box;

private:
    Entries _entries;
};

}  // namespace zn::gui
