#pragma once
// A small mark in the menu bar's corner: how many remote clients are
// connected, or that the server could not start. Hidden otherwise.

#include <QLabel>

namespace zn::gui {

class RemoteControl;

class RemoteIndicator : public QLabel {
    Q_OBJECT
public:
    RemoteIndicator(RemoteControl& control, QWidget* parent = nullptr);

private:
    void show_state();
    RemoteControl& _control;
};

}  // namespace zn::gui
