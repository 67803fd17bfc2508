#pragma once
// The expression row of a math channel's frame: caption, text box, the
// error label and "Clear Memory" (shown only when a running function occurs).

#include "app/model/channel_model.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zn::gui {

class Expression : public QWidget {
    Q_OBJECT
public:
    Expression(ChannelModel& model, const QString& text, QWidget* parent = nullptr);
    // Editing finished: parse the text (or retry the same one).
    void _handleEdit();
    // "Clear Memory": the running functions start over.
    void _clear();
    // Re-applies the error label's theme colour; nothing is stored.
    json serialize();

    QLabel* label;
    QLineEdit* box;
    QLabel* error;
    QPushButton* clear;

private:
    // Also told by the model: evaluation may set the error flag.
    void show_state();

    ChannelModel& _model;
};

}  // namespace zn::gui
