/*
 * Joins one channel's model to its frame in the sidebar. Controls write to the model, whose
 * subscription calls show_state to refresh the header, settings and advanced rows and then the
 * styles. Focus changes arrive by a second callback and only restyle the frame. Both registrations
 * capture this frame and are withdrawn in the destructor.
 */
#include "gui/channel/channel.h"

#include "gui/channel/expression.h"

#include "app/channel_source.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/header.h"
#include "gui/channel/settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zn::gui {

QString Channel::color_for(int index, bool light) { return QString::fromStdString(channel_color(index, light)); }

// Members initialise in the order they are declared, and _model comes after index, pseudo, math
// and color, so the pointer is moved from only once they have been read from it.
Channel::Channel(std::shared_ptr<ChannelModel> model, std::optional<QString> expr, bool multivalued,
                 const QString& label, QWidget* parent)
    : QFrame(parent),
      index(model->index),
      pseudo(model->pseudo),
      math(model->math),
      color(color_for(model->index, gui.light_mode())),
      _model(std::move(model)) {
    setFrameShape(QFrame::StyledPanel);
    setObjectName("channel" + QString::number(index));
    // Label and vector mode go into the model before the child widgets are built, since the header
    // takes its text from the model's state.
    if (!label.isEmpty()) _model->set(&ChannelSettings::custom_label, label.trimmed().toStdString());
    if (pseudo) _model->set_vector(!multivalued);

    header = new Header(*this, QString::fromStdString(_model->state().custom_label), this);
    if (math) expression = new Expression(*_model, expr.value_or(QString()), this);
    settings = new Settings(*this, this);
    advanced_settings = new AdvancedSettings(*this, this);
    advanced_settings->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    if (expression) layout->addWidget(expression);
    layout->addWidget(settings);
    layout->addWidget(advanced_settings);

    if (pseudo) header->sincFilter->setVisible(false);
    show_state(_model->state(), ChannelSettings{});
    // The call above compares against default settings, so a channel whose vector and hold values
    // equal the defaults would not have had its rows chosen yet.
    advanced_settings->update_rows();
    _model_handle = _model->subscribe(
        [this](const ChannelSettings& now, const ChannelSettings& before) { show_state(now, before); });
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(this);
    _focus_handle = gui.add_focused_channel_callback([this] { apply_styles(); });
}

// The model is shared and can outlive this frame; a callback left registered would run on a
// destroyed object.
Channel::~Channel() {
    gui.remove_focused_channel_callback(_focus_handle);
    _model->unsubscribe(_model_handle);
}

void Channel::show_state(const ChannelSettings& now, const ChannelSettings& before) {
    header->show_state(now);
    settings->show_state(now);
    advanced_settings->show_state(now);
    // Must follow the advanced rows' show_state, because update_rows reads the min/max check box.
    if (now.vector != before.vector || now.minmax_hold != before.minmax_hold) advanced_settings->update_rows();
    apply_styles();
}

QString Channel::name() const { return QString::fromStdString(_model->name()); }

ChannelData Channel::data() const { return channel_data(*_model); }

MultivalRecord Channel::multival_data() { return channel_record(*_model); }

// Changes the model alone; the frame follows through its subscription.
void Channel::toggle_visibility() { _model->set_visible(!active()); }

void Channel::apply_styles() {
    const QString border = active() ? color : (gui.light_mode() ? "#b0b0c0" : "#7f7f8f");
    // Selecting by object name, such as "channel3", keeps the border off child widgets that are
    // frames too, labels among them.
    setStyleSheet(QString("QFrame#%1 { border: 2px solid %2; padding: 0px; }").arg(objectName(), border));
    settings->setVisible(active());
    const QString icon = active() ? "icons/visible" : "icons/hidden";
    header->visible->setIcon(QIcon(icon + (gui.light_mode() ? "-light" : "") + ".png"));
    header->label->setStyleSheet(QString("font-weight: bold; color: %1; background-color: %2;")
                                     .arg(gui.light_mode() ? "white" : "black", border));
    if (expression) expression->setVisible(active());
    header->toggle_advanced();
}

json Channel::serialize() {
    // Also re-applies the theme (colours and icons).
    color = color_for(index, gui.light_mode());
    // Uses the colour computed just before, so that has to be refreshed first after a theme
    // change.
    apply_styles();
    header->apply_icons();
    settings->apply_theme();
    advanced_settings->apply_theme();
    if (expression) expression->serialize();
    return _model->to_json();
}

// The frame filters its own events: hovering, pressing or touching focuses the channel, unless it
// is hidden. The event is then passed on to the base class, so normal handling continues.
bool Channel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
                if (active()) gui.set_focused_channel(index);
                break;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace zn::gui
