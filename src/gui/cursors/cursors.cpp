/*
 * Mirrors the shared cursor model in gui.cursors as three rows of text, a hint and a checkbox.
 * Control runs in a loop: the checkbox writes to the model, the model notifies its subscribers,
 * and update() redraws the panel from the model's state. Changes of the time transform take the
 * same path, while a change of focused channel calls update_color(). The constructor takes three
 * handles on gui, and the destructor must give all of them back.
 */
#include "gui/cursors/cursors.h"

#include "gui/cursors/cursor_row.h"
#include "gui/cursors/enable.h"
#include "gui/vertical_units.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zn::gui {

namespace {
// Indexed by the cursor stage: 0 asks for the first cursor, 1 for the second, 2 offers to clear.
const char* const kNotices[3] = {"Right-click to place cursor 1.", "Right-click to place cursor 2.",
                                 "Right-click to clear."};
}

Cursors::Cursors(QWidget* parent) : QGroupBox("Cursors", parent) {
    setStyleSheet("QGroupBox {font-size: 13px; font-weight: normal}");
    setMaximumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    cursor1 = new CursorRow("{}1:", this);
    cursor2 = new CursorRow("{}2:", this);
    delta = new CursorRow(QString::fromUtf8("\u0394{}:"), this);
    enable = new Enable(this);
    for (QWidget* w : std::initializer_list<QWidget*>{cursor1, cursor2, delta, enable}) layout->addWidget(w);
    // A new panel starts with no cursor placed; its box says whether the lines show.
    CursorState start;
    // The model takes its initial visibility from the box, so the two agree before either can
    // notify the other.
    start.shown = enable->show->isChecked();
    gui.cursors.assign(start);
    connect(enable->show, &QCheckBox::toggled, this, [](bool on) { gui.cursors.set_shown(on); });
    _cursor_handle = gui.cursors.subscribe([this](const CursorState&) { update(); });
    // The rows hold finished time texts, so a new transform has to format them again.
    _units_handle = gui._time_transform.subscribe([this](const std::optional<TimeTransform>&) { update(); });
    update();
    _focus_handle = gui.add_focused_channel_callback([this] { update_color(); });
    update_color();
}

// The callbacks capture this panel, and gui outlives it: a handle left registered would call into
// a destroyed object.
Cursors::~Cursors() {
    gui.remove_focused_channel_callback(_focus_handle);
    gui.cursors.unsubscribe(_cursor_handle);
    gui._time_transform.unsubscribe(_units_handle);
}

bool Cursors::shown() const { return gui.cursors.state().shown; }

// Hides QWidget::update(): calling it on this class rewrites the readouts instead of scheduling a
// repaint.
void Cursors::update() {
    const CursorState& s = gui.cursors.state();
    const ChannelModel* focused = gui.channels.get(gui.focused_channel());
    // Without a focused channel, default settings still give the voltages a text.
    const ChannelSettings shown = focused ? focused->state() : ChannelSettings{};
    const auto x_of = [&shown](const std::optional<double>& t) {
        return t ? std::optional(readout_time(shown, *t)) : std::nullopt;
    };
    const auto& [t0, v0] = s.points[0];
    cursor1->set_y(v0, v0 ? vertical_text(shown, *v0) : QString());
    cursor1->set_x(x_of(t0));
    if (s.stage >= 1) {
        const auto& [t1, v1] = s.points[1];
        cursor2->set_y(v1, v1 ? vertical_text(shown, *v1) : QString());
        cursor2->set_x(x_of(t1));
        const bool both = v0 && v1;
        delta->set_y(both ? std::optional<double>(*v1 - *v0) : std::nullopt,
                     both ? vertical_delta_text(shown, *v0, *v1) : QString());
        // The time difference is taken from the stored times, not from readout_time's results: 2
        // and 5 give 3.
        delta->set_x(t0 && t1 ? std::optional<double>(*t1 - *t0) : std::nullopt);
    } else {
        for (CursorRow* r : {cursor2, delta}) {
            r->set_x(std::nullopt);
            r->set_y(std::nullopt, {});
        }
    }
    enable->notice->setText(kNotices[std::clamp(s.stage, 0, 2)]);
    // Others may switch the cursors on (choosing a measurement region).
    if (enable->show->isChecked() != s.shown) {
        // Without the blocker, setChecked would emit toggled and write to the model again from
        // inside its own notification.
        const QSignalBlocker quiet(enable->show);
        enable->show->setChecked(s.shown);
    }
}

void Cursors::update_color() {
    const ChannelModel* focused = gui.channels.focused();
    const QString xc = gui.light_mode() ? "#101020" : "#ffffff";
    // Y captions follow the focused channel's color and fall back to the X color when there is
    // none.
    const QString yc = focused ? QString::fromStdString(channel_color(focused->index, gui.light_mode())) : xc;
    for (CursorRow* r : {cursor1, cursor2, delta}) {
        r->x_caption->setStyleSheet("color: " + xc + "; font-weight: bold;");
        r->y_caption->setStyleSheet("color: " + yc + "; font-weight: bold;");
    }
    const QString style = "color: #" + QString::fromStdString(gui.highlight_color()) + "; font-size: 13px";
    enable->show->setStyleSheet(style);
    enable->notice->setStyleSheet(style);
}

json Cursors::serialize() {
    update_color();
    // Saves the visibility alone; cursor positions are not part of the settings.
    return json{{"enabled", shown()}};
}

}  // namespace zn::gui
