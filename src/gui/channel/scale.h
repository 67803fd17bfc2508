#pragma once
// The vertical scale: a fixed list of V/div steps, or a manual entry.

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace zn::gui {

class UnitInput;

class Scale : public QWidget {
    Q_OBJECT
public:
    static const std::vector<std::pair<QString, double>>& table();

    explicit Scale(std::function<void()> callback, QWidget* parent = nullptr);
    double value() const;
    void set_value(double v);
    bool manual() const { return _manual; }
    void set_manual(bool on);
    // Shows a value and mode without telling the owner.
    void show_value(double v, bool manual);
    void serialize();

    QLabel* caption;
    QComboBox* box;
    UnitInput* manual_input = nullptr;

private:
    std::function<void()> _callback;
    QVBoxLayout* _layout;
    bool _manual = false;
};

}  // namespace zn::gui
