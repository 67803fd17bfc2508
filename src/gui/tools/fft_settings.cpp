/*
 * Offers the FFT choices in one row and converts them to and from FFTChoices, so a window can pass
 * its selection on. FFTScreen reads the widgets directly, while FFTWindow uses choices() and
 * show().
 */
#include "gui/tools/fft_settings.h"

#include "core/fft_analysis.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"

#include <QComboBox>
#include <QHBoxLayout>

#include <algorithm>

namespace zn::gui {

FFTSettings::FFTSettings(QWidget* parent) : QWidget(parent) {
    setMaximumHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    channel = new ChannelBox(nullptr, nullptr, this);
    gui.setToolTip(channel, "Channel for which to compute FFT.");
    window = new QComboBox(this);
    // Items follow the order of fft::windows(), so a stored index is a position in that list.
    for (const auto& w : fft::windows())
        window->addItem(QString::fromUtf8(w.name.data(), static_cast<qsizetype>(w.name.size())));
    gui.setToolTip(window, "FFT windowing function.");
    units = new QComboBox(this);
    for (const auto& u : fft::units())
        units->addItem(QString::fromUtf8(u.name.data(), static_cast<qsizetype>(u.name.size())));
    gui.setToolTip(units, "Units for displayed FFT.");
    row->addWidget(channel);
    row->addWidget(window);
    row->addWidget(units);
}

FFTChoices FFTSettings::choices() const {
    FFTChoices c;
    if (const Channel* shown = channel->value()) c.channel = shown->index;
    // An empty box has index -1, which would become a huge number as std::size_t.
    c.window = static_cast<std::size_t>(std::max(window->currentIndex(), 0));
    c.units = static_cast<std::size_t>(std::max(units->currentIndex(), 0));
    return c;
}

// Hides QWidget::show(), which takes no arguments; call setVisible(true) to display the row
// itself.
void FFTSettings::show(const FFTChoices& c) {
    channel->select_channel(c.channel);
    window->setCurrentIndex(static_cast<int>(c.window));
    units->setCurrentIndex(static_cast<int>(c.units));
}

}  // namespace zn::gui
