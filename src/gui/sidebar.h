#pragma once
// The channel list on the right of the display.

#include <QWidget>

#include <vector>

namespace zn::gui {

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);

    // Probe attenuation of the channel with that index (1 when there is none).
    double channel_attenuation(int index) const;
    // The value array of a pseudo channel's data.
    std::vector<double> channel_values(int index) const;
    // Drops every channel's cached statistics record.
    void clear_multival_data();
    // The start-up layout: offsets and trace view per channel (demo mode
    // leaves the second channel in the density view).
    void apply_initial_layout(int channels, bool demo);
};

}  // namespace zn::gui
