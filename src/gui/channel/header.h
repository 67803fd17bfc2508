#pragma once
// A channel's title row: label, custom name, vector-mode button, gear,
// visibility and (pseudo channels) delete.

#include "app/model/channel_model.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zn::gui {

class Channel;

class Header : public QWidget {
    Q_OBJECT
public:
    Header(Channel& channel, const QString& custom_label, QWidget* parent = nullptr);

    void toggle_advanced();
    void show_state(const ChannelSettings& state);
    // The vector-mode, gear and delete icons for the current theme.
    void apply_icons();
    QString custom_label() const;

    QLabel* label;
    QLineEdit* custom_name;
    QLabel* deembed_mark;  // "DE" while a de-embedding is in force
    QPushButton* sincFilter;
    QPushButton* advanced;
    QPushButton* visible;
    QPushButton* remove;

private:
    Channel& _channel;
};

}  // namespace zn::gui
