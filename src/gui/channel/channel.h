#pragma once
// One channel: its identity, visibility, data and statistics, and the frame in
// the sidebar that holds its controls.

#include "core/channel_data.h"
#include "gui/global_state.h"

#include <QFrame>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;

namespace zn::gui {

class AdvancedSettings;
class Header;
class Settings;

inline constexpr int N_CH = 34;
inline constexpr const char* LABELS = "12345678ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class Channel : public QFrame {
    Q_OBJECT
public:
    Channel(int index, std::optional<QString> expression = std::nullopt, bool multivalued = false,
            const QString& label = QString(), QWidget* parent = nullptr);
    ~Channel() override;

    // Colour of a channel index in a theme.
    static QString color_for(int index, bool light);

    int index;
    bool pseudo;
    bool math;
    QString color;
    bool active = false;
    Header* header = nullptr;
    QLineEdit* expression = nullptr;
    QLabel* expression_error = nullptr;
    Settings* settings = nullptr;
    AdvancedSettings* advanced_settings = nullptr;
    int _label_width = 0;
    ChannelData _data;  // pseudo channels
    std::optional<MultivalRecord> _multival_data;
    std::optional<MinMaxState> _max_cache;

    QString name() const;
    bool vector() const;
    double attenuation() const;
    std::pair<double, double> bounds() const;
    ChannelData data() const;
    // Views of the cache, or a pseudo channel's cached record (rebuilt when
    // absent). Throws for a single-valued pseudo channel or one without data.
    MultivalRecord multival_data();
    bool multivalued() const { return pseudo && _data.multi != nullptr; }

    void toggle_visibility(bool focus = true);
    json serialize();
    void deserialize(const json& section);
    void _update_max_cache();
    void _update_multival_data(bool flag = false);
    // Border, label and row visibility for the theme and visibility.
    void apply_styles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _focus_handle = -1;
};

}  // namespace zn::gui
