/*
 * Builds a channel's title row and ties its buttons and name box to the channel and its model.
 * User input travels outwards: a toggle or typed text goes to the model, and the other buttons
 * call the channel, its advanced panel or the sidebar. The model's state comes back through
 * show_state, which blocks the widgets' signals so that displaying a value does not write it
 * again. Icons depend on the theme and on the vector button's state, so they are set again after
 * either changes.
 */
#include "gui/channel/header.h"

#include <QSignalBlocker>
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zn::gui {

namespace {

QString themed(const QString& base) { return themed_icon(base, gui.light_mode()); }

QPushButton* icon_button(QWidget* parent, QSize icon) {
    auto* b = new QPushButton(parent);
    b->setFixedSize(34, 30);
    b->setIconSize(icon);
    b->setFlat(true);
    return b;
}

}  // namespace

Header::Header(Channel& channel, const QString& custom, QWidget* parent) : QWidget(parent), _channel(channel) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label = new QLabel(_channel.name(), this);
    label->setFixedSize(30, 30);
    label->setAlignment(Qt::AlignCenter);
    custom_name = new QLineEdit(custom, this);
    custom_name->setFixedWidth(120);
    custom_name->setStyleSheet("background: transparent; border: none;");
    custom_name->setToolTip("Custom name for this channel.");
    deembed_mark = new QLabel("DE", this);
    deembed_mark->setToolTip("This channel's trace is de-embedded (gear \u2192 De-Embed...).");
    deembed_mark->setStyleSheet(
        "font-size: 11px; font-weight: bold; padding: 0px 3px; border: 1px solid; "
        "border-radius: 3px;");
    deembed_mark->setVisible(false);
    sincFilter = icon_button(this, {30, 20});
    sincFilter->setCheckable(true);
    sincFilter->setIcon(QIcon("icons/sinc-off.png"));
    advanced = icon_button(this, {30, 20});
    advanced->setCheckable(true);
    visible = icon_button(this, {30, 20});
    remove = icon_button(this, {12, 12});
    // Only pseudo channels offer the delete button; the others keep it hidden, though it still
    // exists and still gets its icon.
    remove->setVisible(_channel.pseudo);

    gui.setToolTip(custom_name, "Custom name for this channel.", "background: transparent; border: none;");
    // Borderless, and tight around the icon.
    const QString tight = "padding: 0px; background: transparent;";
    gui.setToolTip(
        sincFilter,
        "Enabled: Trace displayed as continuous single-valued line.\nDisabled: Full probability distribution "
        "displayed with intensity or color grading.",
        tight);
    gui.setToolTip(advanced, "Enables additional settings for this channel.", tight);
    gui.setToolTip(visible, "Show or hide this channel.", tight);
    remove->setStyleSheet("QPushButton {border: none; " + tight + "}");

    layout->addWidget(label);
    layout->addWidget(custom_name);
    layout->addWidget(deembed_mark);
    layout->addStretch();
    layout->addWidget(sincFilter);
    layout->addWidget(advanced);
    layout->addWidget(visible);
    layout->addWidget(remove);

    // This one listens to toggled, which also fires when code calls setChecked, so show_state has
    // to block it. The other buttons use clicked, which setChecked does not emit.
    connect(sincFilter, &QPushButton::toggled, this, [this](bool on) { _channel.model().set_vector(on); });
    connect(advanced, &QPushButton::clicked, this, [this] { toggle_advanced(); });
    connect(visible, &QPushButton::clicked, this, [this] { _channel.toggle_visibility(); });
    // The channel is the timer's context object: if it is destroyed before the timer fires, the
    // call is dropped and the captured pointer is never used.
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting releases this widget: leave the click handler first.
        QTimer::singleShot(0, &_channel, [ch = &_channel] {
            if (gui.sidebar) gui.sidebar->content->delete_channel(ch);
        });
    });
    // Connected after the box received its initial text, so construction writes nothing to the
    // model. The trimmed text is stored: typing " clk " sets "clk".
    connect(custom_name, &QLineEdit::textChanged, this,
            [this] { _channel.model().set(&ChannelSettings::custom_label, custom_label().toStdString()); });
    // Has to come after all the buttons exist, and reads the checked state of the vector button.
    apply_icons();
}

// The visibility button gets no icon here. The vector icon follows the checked state, so a caller
// changing that state with signals blocked must call this afterwards, as show_state does.
void Header::apply_icons() {
    advanced->setIcon(QIcon(themed("icons/gear")));
    remove->setIcon(QIcon(themed("icons/remove")));
    sincFilter->setIcon(QIcon(themed(sincFilter->isChecked() ? "icons/sinc" : "icons/sinc-off")));
}

// The panel needs both the gear pressed and the channel active. Call it again when the channel's
// activity changes, since the gear alone does not decide; without a panel it does nothing.
void Header::toggle_advanced() {
    if (_channel.advanced_settings) _channel.advanced_settings->setVisible(advanced->isChecked() && _channel.active());
}

QString Header::custom_label() const { return custom_name->text().trimmed(); }

void Header::show_state(const ChannelSettings& state) {
    if (sincFilter->isChecked() != state.vector) {
        // Without the blocker, setChecked would emit toggled and send the state just received back
        // to the model.
        const QSignalBlocker quiet(sincFilter);
        sincFilter->setChecked(state.vector);
    }
    // Typing may leave spaces the label does not keep: only a different label is shown.
    if (custom_label().toStdString() != state.custom_label) {
        const QSignalBlocker quiet(custom_name);
        custom_name->setText(QString::fromStdString(state.custom_label));
        custom_name->setCursorPosition(0);  // a label longer than the box shows its start
    }
    deembed_mark->setVisible(state.deembedded);
    apply_icons();
}

}  // namespace zn::gui
