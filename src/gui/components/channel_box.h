#pragma once
// A drop-down for choosing one channel of the sidebar.

#include <QComboBox>

#include <functional>

namespace zn::gui {

class Channel;

class ChannelBox : public QComboBox {
    Q_OBJECT
public:
    using Filter = std::function<bool(const Channel&)>;
    explicit ChannelBox(Channel* default_channel = nullptr, Filter filter = nullptr, QWidget* parent = nullptr);
    // Rebuilds the list when the number of (accepted) channels changed.
    void update(Channel* default_channel = nullptr);
    // The channel at the current row of the sidebar's full list.
    Channel* value() const;
    int serialize() const { return currentIndex(); }
    void deserialize(int row) { setCurrentIndex(row); }
    // The row of a channel (its place in the sidebar's list), or -1.
    int row_of(int channel_index) const;
    // Shows a channel; one the list does not hold changes nothing.
    void select_channel(int channel_index);

private:
    Filter _filter;
    std::size_t _count = 0;
};

// A 24 x 24 swatch of the channel's colour.
QIcon channel_icon(const Channel& channel);

}  // namespace zn::gui
