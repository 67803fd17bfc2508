#pragma once
// One channel's frame in the sidebar: a view of the channel's model, whose
// controls edit it and show every change, whoever made it.

#include "app/model/channel_model.h"
#include "core/channel_data.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <QFrame>

#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;

namespace zn::gui {

class AdvancedSettings;
class Expression;
class Header;
class Settings;

class Channel : public QFrame {
    Q_OBJECT
public:
    Channel(std::shared_ptr<ChannelModel> model, std::optional<QString> expression = std::nullopt,
            bool multivalued = false, const QString& label = QString(), QWidget* parent = nullptr);
    ~Channel() override;

    // Colour of a channel index in a theme.
    static QString color_for(int index, bool light);

    ChannelModel& model() const { return *_model; }
    const int index;
    const bool pseudo;
    const bool math;
    QString color;
    Header* header = nullptr;
    Expression* expression = nullptr;  // math channels
    Settings* settings = nullptr;
    AdvancedSettings* advanced_settings = nullptr;

    bool active() const { return _model->state().visible; }
    QString name() const;
    bool vector() const { return _model->state().vector; }
    double attenuation() const { return _model->state().attenuation; }
    std::pair<double, double> bounds() const { return _model->bounds(); }
    ChannelData data() const;
    // Views of the cache, or a reference's record (rebuilt when absent).
    // Throws for a single-valued reference or one without data.
    MultivalRecord multival_data();
    bool multivalued() const { return _model->multivalued(); }

    void toggle_visibility();
    json serialize();
    // Border, label and row visibility for the theme and visibility.
    void apply_styles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the model's values into the controls without echoing them back.
    void show_state(const ChannelSettings& now, const ChannelSettings& before);

    std::shared_ptr<ChannelModel> _model;
    int _focus_handle = -1;
    int _model_handle = -1;
};

}  // namespace zn::gui
