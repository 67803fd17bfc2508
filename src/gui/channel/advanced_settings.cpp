/*
 * Builds the rows behind a channel's gear and ties them to the channel's model in both directions.
 * A user's edit goes from a control into the model, and the model's values come back through
 * show_state, which blocks the signals of the slider and check boxes so the refresh is not taken
 * for another edit. update_rows picks the visible rows from the channel's kind and vector mode,
 * and reads the min/max check box, so it has to run after show_state. The file also converts probe
 * attenuation to and from dB, and copies a channel's present data into a new reference channel.
 */
#include "gui/channel/advanced_settings.h"

#include "backend/api.h"
#include "core/numeric.h"
#include "gui/app_names.h"
#include "gui/channel/channel.h"
#include "gui/channel/color.h"
#include "gui/channel/intensity.h"
#include "gui/channel/tdr_panel.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/tools/deembed.h"
#include "gui/util.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zn::gui {

std::optional<QString> attenuation_formatter(const QString& current_text, double value) {
    // The unit follows what the user last typed: with "db" in the text, a factor of 10 is shown as
    // 20 dB, otherwise as "10.0 x". Zero and negative factors have no logarithm and take the plain
    // form.
    if (value > 0 && current_text.contains("db", Qt::CaseInsensitive))
        return QString::fromStdString(format_value(20 * std::log10(value))) + " dB";
    return QString::fromStdString(fixed_text(value, 1)) + " x";
}

// Inverse of the formatter's dB branch: a base of 20 with multiplier 1 gives 10^(20/20), a factor
// of 10. Text without "db" in any letter case yields nullopt, which leaves its interpretation to
// the caller.
std::optional<double> attenuation_parser(const QString& text, double base, double multiplier) {
    if (text.contains("db", Qt::CaseInsensitive)) return std::pow(10.0, base * multiplier / 20);
    return std::nullopt;
}

namespace {

QCheckBox* check_row(const QString& text, QWidget* parent, QMargins margins) {
    auto* box = new QCheckBox(text, parent);
    box->setContentsMargins(margins);
    // Only left, right and bottom go into the style sheet; both callers pass 0 for the top.
    box->setStyleSheet(QString("margin-left: %1px; margin-right: %2px; margin-bottom: %3px;")
                           .arg(margins.left())
                           .arg(margins.right())
                           .arg(margins.bottom()));
    return box;
}

QPushButton* button_row(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet("margin-left: 16px; margin-right: 16px; margin-bottom: 16px;");
    return b;
}

}  // namespace

// Creates the controls first, lays them out in display order, and connects them last. The handlers
// reach the model through _channel, a reference, so the channel must outlive this widget; as its
// parent, it does.
AdvancedSettings::AdvancedSettings(Channel& channel, QWidget* parent) : QWidget(parent), _channel(channel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    intensity = new Intensity(this);
    gui.setToolTip(intensity, "Overall scale for intensity or color grading.");
    color_grading = check_row("Color Grading", this, {16, 0, 16, 0});
    gui.setToolTip(color_grading, "Color waveform data according to probability of occurrence.",
                   "margin-left: 16px; margin-right: 16px;");

    UnitInputOptions att;
    att.orientation = 'H';
    att.bounds = {MIN_ATTENUATION, MAX_ATTENUATION};
    att.custom_formatter = attenuation_formatter;
    att.custom_parser = attenuation_parser;
    att.tooltip = "Scales waveform to compensate for probe attenuation.\nCan be entered in dB.";
    att.callback = [this](double value) { _channel.model().set_attenuation(value); };
    attenuation = new UnitInput("Probe Att.", 1, "x", att, this);

    UnitInputOptions sh;
    sh.orientation = 'H';
    sh.bounds = {MIN_SHIFT, MAX_SHIFT};
    sh.default_prefix = QChar('n');
    sh.tooltip =
        "Visually time-shifts the waveform.\nMiddle-click + drag horizontally to quickly adjust this setting "
        "for the focused channel.";
    sh.callback = [this](double value) { _channel.model().set_shift(value); };
    shift = new UnitInput("Timebase Shift", 0, "s", sh, this);

    minmax_hold = check_row("Min/Max Hold", this, {16, 0, 16, 16});
    gui.setToolTip(minmax_hold,
                   "Keeps track of the minimum and maximum values at each point of the sweep over time.\nZooming or "
                   "panning the timebase will reset min/max data!",
                   "margin-left: 16px; margin-right: 16px; margin-bottom: 16px;");
    minmax_color = new Color(this);
    deembed = button_row("De-Embed...", this);
    gui.setToolTip(deembed, "Compensate for frequency-dependent response of cables or fixtures.",
                   "margin-left: 16px; margin-right: 16px; margin-bottom: 16px;");
    save_ref = button_row("Save as Reference", this);
    gui.setToolTip(save_ref, "Creates a reference waveform with the current data for this channel.",
                   "margin-left: 16px; margin-right: 16px; margin-bottom: 16px;");

    tdr = new TdrPanel(_channel.model(), this);
    // The order of this list is the order of the rows on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{intensity, color_grading, attenuation, shift, minmax_hold,
                                                      minmax_color, deembed, save_ref, tdr})
        layout->addWidget(w);

    connect(minmax_hold, &QCheckBox::toggled, this,
            [this](bool on) { _channel.model().set(&ChannelSettings::minmax_hold, on); });
    connect(color_grading, &QCheckBox::toggled, this,
            [this](bool on) { _channel.model().set(&ChannelSettings::color_grading, on); });
    connect(intensity->slider, &QSlider::valueChanged, this,
            [this](int value) { _channel.model().set(&ChannelSettings::intensity, value); });
    minmax_color->on_change = [this](std::array<int, 3> rgb) {
        _channel.model().set(&ChannelSettings::minmax_rgb, rgb);
    };
    connect(deembed, &QPushButton::clicked, this, [this] { _open_deembed(); });
    connect(save_ref, &QPushButton::clicked, this, [this] { _save_ref(); });
}

// exec() runs its own event loop and returns once the dialog is closed, so the dialog can live on
// the stack. Its parent is the top-level window, not this row.
void AdvancedSettings::_open_deembed() {
    Deembed dialog(_channel.index, window());
    dialog.exec();
}

// The attenuation and TDR rows are left alone here. A vector reference with hold off, for example,
// shows the time shift but neither intensity, de-embedding, save nor the colour swatch.
void AdvancedSettings::update_rows() {
    const bool vector = _channel.vector();
    intensity->setVisible(!vector);
    color_grading->setVisible(!vector);
    shift->setVisible(_channel.pseudo);
    deembed->setVisible(vector && !_channel.pseudo);
    save_ref->setVisible(!_channel.pseudo);
    minmax_hold->setVisible(vector);
    // Reads the check box, not the model, so a changed hold setting must already have been put
    // into the box by show_state.
    minmax_color->setVisible(vector && minmax_hold->isChecked());
}

void AdvancedSettings::show_state(const ChannelSettings& state) {
    {
        // Without the blockers, setChecked and the slider would emit their change signals and
        // write back into the model while it is still reporting a change.
        const QSignalBlocker a(intensity->slider), b(color_grading), c(minmax_hold);
        intensity->set_value(state.intensity);
        color_grading->setChecked(state.color_grading);
        minmax_hold->setChecked(state.minmax_hold);
    }
    if (minmax_color->rgb != state.minmax_rgb) minmax_color->set_rgb(state.minmax_rgb);
    attenuation->show(state.attenuation);
    shift->show(state.shift);
    if (!(state.tdr == _shown_tdr)) {  // the status keeps a refusal until the settings change
        tdr->show_state(state);
        // Remembered so that an unrelated change, such as a new offset, does not refresh the
        // panel. It starts default-constructed, so a channel still at the default TDR settings
        // leaves the panel as it was built.
        _shown_tdr = state.tdr;
    }
}

void AdvancedSettings::apply_theme() {
    attenuation->serialize();
    shift->serialize();
}

// Returns null before the sidebar or the API exists, and when no channel could be added. The
// button's handler ignores the result.
Channel* AdvancedSettings::_save_ref() {
    if (!gui.sidebar || !gui.api) return nullptr;
    const QString label = "Copy of CH" + _channel.name();
    Channel* copy = nullptr;
    if (_channel.vector()) {
        copy = gui.sidebar->content->add_pseudo_channel(_channel.data(), std::nullopt, false, label);
    } else {
        const backend::API& api = *gui.api;
        const int T = api.T();
        auto multi = std::make_shared<MultiValuedData>();
        // v and cdf are flat arrays of T rows with this many columns: row t starts at t *
        // VT_QUERIES, while n holds one entry per row. The loop must append the rows in time order
        // to keep that layout.
        multi->columns = backend::VT_QUERIES;
        const auto views = api.cdf();
        for (int t = 0; t < T; ++t) {
            // The values are copied out of the API's views, so the reference owns its record and
            // does not change with later sweeps.
            multi->n.push_back(views.n(_channel.index, t));
            multi->v.insert(multi->v.end(), views.v(_channel.index, t),
                            views.v(_channel.index, t) + backend::VT_QUERIES);
            multi->cdf.insert(multi->cdf.end(), views.cdf(_channel.index, t),
                              views.cdf(_channel.index, t) + backend::VT_QUERIES);
        }
        ChannelData data;
        data.times = api.ts.value_or(std::vector<double>{});
        data.multi = std::move(multi);
        copy = gui.sidebar->content->add_pseudo_channel(data, std::nullopt, true, label);
    }
    if (!copy) return nullptr;
    // Starts from the copy's own state and replaces just the vertical placement, so its label,
    // index-related settings and mode survive. Assigning the whole state at once applies the three
    // fields together.
    ChannelSettings copied = copy->model().state();
    copied.offset = _channel.model().state().offset;
    copied.scale = _channel.model().state().scale;
    copied.scale_manual = _channel.model().state().scale_manual;
    copy->model().assign(copied);
    gui.set_focused_channel(copy->index);
    return copy;
}

}  // namespace zn::gui
