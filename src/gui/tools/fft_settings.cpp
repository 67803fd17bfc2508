/*
 * Holds the three choices that shape the spectrum: channel, window function and units. The window
 * and unit lists are filled from the fft tables, and FFTScreen looks the chosen text up in those
 * same tables on each render, so the entries must stay identical to the table names. serialize and
 * deserialize carry the choices to and from JSON.
 */
#include "gui/tools/fft_settings.h"

#include "core/fft_analysis.h"
#include "core/numeric.h"
#include "gui/components/channel_box.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace zn::gui {

FFTSettings::FFTSettings(QWidget* parent) : QWidget(parent) {
    setMaximumHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    channel = new ChannelBox(nullptr, nullptr, this);
    gui.setToolTip(channel, "Channel for which to compute FFT.");
    window = new QComboBox(this);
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

json FFTSettings::serialize() const {
    return json{{"channel", channel->serialize()},
                {"window", window->currentText().toStdString()},
                {"units", units->currentText().toStdString()}};
}

void FFTSettings::deserialize(const json& record) {
    if (!record.is_object()) return;
    if (record.contains("channel") && record.at("channel").is_number_integer()) {
        // A row outside the current list is ignored and the selection stays.
        const auto row = checked_integer(record.at("channel").get<double>(), 0, channel->count() - 1);
        if (row) channel->deserialize(static_cast<int>(*row));
    }
    for (const auto& [key, box] : {std::pair{"window", window}, std::pair{"units", units}}) {
        if (!record.contains(key) || !record.at(key).is_string()) continue;
        const int i = box->findText(QString::fromStdString(record.at(key).get<std::string>()));
        // findText gives -1 for an unknown name, which leaves the box as it was.
        if (i >= 0) box->setCurrentIndex(i);
    }
}

}  // namespace zn::gui
