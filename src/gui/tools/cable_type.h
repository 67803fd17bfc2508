#pragma once
// A chain entry's cable type: the caption "Type" above a box of every cable
// in the catalogue.

#include <QWidget>

class QComboBox;
class QLabel;

namespace zn::gui {

class CableType : public QWidget {
    Q_OBJECT
public:
    explicit CableType(QWidget* parent = nullptr);

    QString value() const;
    // False (and nothing changed) for a name not in the catalogue.
    bool set_value(const QString& name);

    QLabel* label;
    QComboBox* box;
};

}  // namespace zn::gui
