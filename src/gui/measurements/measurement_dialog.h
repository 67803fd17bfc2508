#pragma once
// "Add measurement": a channel, a direction (time, amplitude, or relative to
// a reference channel) and a measurement from that direction's list.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;

namespace zn::gui {

class ChannelBox;

// The dialog's lists, in registry order.
std::vector<std::string_view> horizontal_measurements();  // s, Hz, %; not relative
std::vector<std::string_view> vertical_measurements();    // V, dBm, V/ns
std::vector<std::string_view> relative_measurements();
std::vector<std::string_view> eye_measurements();
std::vector<std::string_view> tdr_measurements();
std::vector<std::string_view> jitter_measurements();

class MeasurementDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(int channel, const std::string& name, std::optional<int> rel_ch)>;
    explicit MeasurementDialog(Callback callback, QWidget* parent = nullptr);

    // Shows the list of the chosen direction (and the reference picker for "Relative to..").
    void update_direction();
    // "Add": the callback with the choice, then close.
    void handle_accept();

    ChannelBox* channel;
    QComboBox* direction;
    ChannelBox* reference;
    QListWidget* horizontal;
    QListWidget* vertical;
    QListWidget* relative;
    QListWidget* eye;
    QListWidget* tdr;
    QListWidget* jitter;
    QPushButton* add;
    QPushButton* cancel;

private:
    QListWidget* visible_list() const;
    Callback _callback;
};

}  // namespace zn::gui
