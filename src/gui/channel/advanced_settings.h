#pragma once
// The rows behind a channel's gear: brightness, colour grading, probe
// attenuation, time shift, min/max hold, de-embedding, save as reference,
// and the TDR view.

#include "app/model/channel_model.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace zn::gui {

class Channel;
class Color;
class Intensity;
class TdrPanel;
class UnitInput;

class AdvancedSettings : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSettings(Channel& channel, QWidget* parent = nullptr);
    void show_state(const ChannelSettings& state);
    // The reset icons for the current theme.
    void apply_theme();
    // Which rows show, from the channel's kind and vector mode.
    void update_rows();
    // Copies the channel into a new reference waveform; the new channel, or
    // nothing at the pseudo-channel limit.
    Channel* _save_ref();
    // The channel's de-embedding dialog, modal.
    void _open_deembed();

    Intensity* intensity;
    QCheckBox* color_grading;
    UnitInput* attenuation = nullptr;
    UnitInput* shift = nullptr;
    QCheckBox* minmax_hold;
    Color* minmax_color;
    QPushButton* deembed;
    QPushButton* save_ref;
    TdrPanel* tdr;

private:
    Channel& _channel;
    TdrSettings _shown_tdr;
};

// The probe attenuation's dB notation: 20 log10 of the factor when the text
// says "dB", else one decimal and " x".
std::optional<QString> attenuation_formatter(const QString& current_text, double value);
std::optional<double> attenuation_parser(const QString& text, double base, double multiplier);

}  // namespace zn::gui
