#pragma once
// The cursor panel's notice line and its Show/Hide box.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace zn::gui {

class Enable : public QWidget {
    Q_OBJECT
public:
    explicit Enable(QWidget* parent = nullptr);
    QLabel* notice;
    QCheckBox* show;
};

}  // namespace zn::gui
