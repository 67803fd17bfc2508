#pragma once
// The list of channels: instrument channels first, then pseudo channels in
// the order they were added.

#include "app/model/channel_model.h"
#include "core/channel_data.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

#include <memory>

#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace zn::gui {

class Channel;

class SidebarContent : public QWidget {
    Q_OBJECT
public:
    explicit SidebarContent(int instrument_channels, QWidget* parent = nullptr);
    ~SidebarContent() override;

    std::vector<Channel*> channels;
    Channel* get_channel(int index) const;
    Channel* active_channel() const;
    // A new math channel or reference; nothing when all 26 indices are taken.
    Channel* add_pseudo_channel(std::optional<ChannelData> data = std::nullopt,
                                std::optional<QString> expression = std::nullopt, bool multivalued = false,
                                const QString& label = QString());
    void delete_channel(Channel* channel);
    json serialize();

private:
    static std::shared_ptr<ChannelModel> model_of(int index);
    Channel* insert_row(ChannelModel& model, std::optional<QString> expression, bool multivalued, const QString& label);
    void remove_row(Channel* channel);
    // Rows for the math and reference channels another client added (the
    // remote server, a reset), none for those it removed.
    void follow_models();

    int _instrument_channels;
    QVBoxLayout* _layout;
    int _structure_handle = -1;
    bool _editing = false;  // our own add or remove: its row is made here
};

}  // namespace zn::gui
