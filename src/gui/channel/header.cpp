#include "gui/channel/header.h"

#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zn::gui {

namespace {

QString themed(const QString& base) { return base + (gui.light_mode ? "-light" : "") + ".png"; }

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
    sincFilter = icon_button(this, {30, 20});
    sincFilter->setCheckable(true);
    sincFilter->setIcon(QIcon("icons/sinc-off.png"));
    advanced = icon_button(this, {30, 20});
    advanced->setCheckable(true);
    visible = icon_button(this, {30, 20});
    remove = icon_button(this, {12, 12});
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
    layout->addStretch();
    layout->addWidget(sincFilter);
    layout->addWidget(advanced);
    layout->addWidget(visible);
    layout->addWidget(remove);

    connect(sincFilter, &QPushButton::clicked, this, [this] { toggle_sinc(); });
    connect(advanced, &QPushButton::clicked, this, [this] { toggle_advanced(); });
    connect(visible, &QPushButton::clicked, this, [this] { _channel.toggle_visibility(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting releases this widget: leave the click handler first.
        QTimer::singleShot(0, &_channel, [ch = &_channel] {
            if (gui.sidebar) gui.sidebar->content->delete_channel(ch);
        });
    });
    connect(custom_name, &QLineEdit::textChanged, this, [this] { request_ui_update(); });
    apply_icons();
}

void Header::apply_icons() {
    advanced->setIcon(QIcon(themed("icons/gear")));
    remove->setIcon(QIcon(themed("icons/remove")));
    sincFilter->setIcon(QIcon(themed(sincFilter->isChecked() ? "icons/sinc" : "icons/sinc-off")));
}

void Header::toggle_sinc() {
    apply_icons();
    if (_channel.advanced_settings) _channel.advanced_settings->update_rows();
    request_ui_update();
}

void Header::toggle_advanced() {
    if (_channel.advanced_settings) _channel.advanced_settings->setVisible(advanced->isChecked() && _channel.active);
}

void Header::request_ui_update() {
    if (gui.screen) gui.screen->request_ui_update();
}

QString Header::custom_label() const { return custom_name->text().trimmed(); }

json Header::serialize() {
    apply_icons();
    return json{{"visible", _channel.active},
                {"vector", sincFilter->isChecked()},
                {"custom_label", custom_label().toStdString()}};
}

void Header::deserialize(const json& section) {
    const bool want = section.at("visible").get<bool>();
    if (want != _channel.active) _channel.toggle_visibility(true);
    if (want && _channel.active) gui.set_focused_channel(_channel.index);
    if (section.contains("vector")) {
        sincFilter->setChecked(section["vector"].get<bool>());
        toggle_sinc();
    }
    if (section.contains("custom_label")) {
        const QString text = QString::fromStdString(section["custom_label"].get<std::string>());
        if (!text.isEmpty()) custom_name->setText(text);
    }
}

}  // namespace zn::gui
