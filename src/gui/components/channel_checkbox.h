#pragma once
// A list for choosing several channels at once.

#include <QListWidget>

#include <functional>
#include <vector>

namespace zn::gui {

class Channel;

class ChannelCheckbox : public QListWidget {
    Q_OBJECT
public:
    explicit ChannelCheckbox(std::function<void()> callback = nullptr, bool pseudo = true, QWidget* parent = nullptr);
    void update();
    std::vector<Channel*> value() const;
    bool pseudo;

private:
    std::size_t _count = 0;
};

}  // namespace zn::gui
