#include "gui/channel/expression.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zn::gui {

Expression::Expression(ChannelModel& model, const QString& text, QWidget* parent) : QWidget(parent), _model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 0, 9, 0);
    label = new QLabel("Expression", this);
    box = new QLineEdit(text, this);
    gui.setToolTip(box, "Mathematical expression to plot on this channel.");
    error = new QLabel("Error parsing expression", this);
    error->setWordWrap(true);
    clear = new QPushButton("Clear Memory", this);
    for (QWidget* w : std::initializer_list<QWidget*>{label, box, error, clear}) layout->addWidget(w);
    connect(box, &QLineEdit::editingFinished, this, [this] { _handleEdit(); });
    connect(clear, &QPushButton::clicked, this, [this] { _clear(); });
    // An evaluation that fails shows at once, whoever evaluates.
    // The model may outlive the row: the row is looked for, never assumed.
    _model.expression.on_change = [row = QPointer<Expression>(this)] {
        if (row) row->show_state();
    };
    serialize();
    _handleEdit();
}

void Expression::_handleEdit() { _model.expression.handle_edit(box->text().toStdString()); }

void Expression::_clear() { _model.expression.clear(); }

void Expression::show_state() {
    const MathState& m = _model.expression;
    // Another client's edit (a remote command) shows here too; the user's
    // own typing is never overwritten.
    if (!box->hasFocus() && box->text().toStdString() != m.text) box->setText(QString::fromStdString(m.text));
    if (error->isHidden() == m.error) error->setVisible(m.error);
    const QString text = m.error_text.empty() ? QString("Error parsing expression")
                                              : "Error parsing expression: " + QString::fromStdString(m.error_text);
    if (error->text() != text) error->setText(text);
    if (clear->isHidden() == m.clear_shown()) clear->setVisible(m.clear_shown());
}

json Expression::serialize() {
    error->setStyleSheet(QString("color: #") + (gui.light_mode() ? "900000" : "ff0000") + "; font-size: 12px");
    return json::object();
}

}  // namespace zn::gui
