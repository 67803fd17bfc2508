#pragma once
// Run/stop control and the live acquisition status: state, trigger rate, what
// limits it, and the sampling time scale.

#include "app/model/acquisition_model.h"
#include "gui/app_names.h"

#include "gui/global_state.h"

#include <QTimer>

#include <QWidget>
#include <optional>

class QLabel;

namespace zn::gui::acquisition {

using State = AcqState;

// What the panel shows for a state and the backend's figures.
struct StatusTexts {
    QString status, background, rate, source, tau, info;
    bool operator==(const StatusTexts&) const = default;
};
StatusTexts status_texts(State state, bool blink, double rate, double max_rate, double nmin);
// The sampling time scale, given in microseconds.
QString format_tau(double tau_us);

class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(QWidget* parent = nullptr);
    ~Header() override;
    void update();
    void blink();
    void toggle_running();
    void update_pu();
    void restyle();
    State state() const { return gui.acquisition.state().state; }

    QLabel* status_label;
    QLabel* info_label;
    QLabel* sr;
    QLabel* source;
    QLabel* sampling_timescale;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_state(const AcquisitionState& state);
    int _subscription = -1;
    std::optional<StatusTexts> _shown;  // restyling every poll would keep the GUI busy
    bool _blink = false;
    QTimer _blink_timer, _update_timer;
};

}  // namespace zn::gui::acquisition
