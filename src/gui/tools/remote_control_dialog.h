#pragma once
// Options > Remote Control: whether the program takes SCPI commands over
// TCP, on which port, and from this computer only or from every network.
// Shows how the server stands while open.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace zn::gui {

class RemoteControl;

class RemoteControlDialog : public QDialog {
    Q_OBJECT
public:
    RemoteControlDialog(RemoteControl& control, QWidget* parent = nullptr);

    QCheckBox* enabled;
    QSpinBox* port;
    QComboBox* address;
    QLabel *warning, *status, *resource;

    // Takes the choices (OK).
    void apply();

private:
    void show_state();
    std::string chosen_address() const;
    RemoteControl& _control;
};

}  // namespace zn::gui
