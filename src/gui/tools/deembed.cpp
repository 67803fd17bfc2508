/*
 * Lets the user pick how one channel is de-embedded and applies the choice at once. A click on a
 * method, a VNA import or a change in the equipment chain leads to _update_method, which takes the
 * S21 table from the chosen panel, installs it, and refreshes the step response and the gain
 * warning. The panels work on the channel's stored record, so their content lasts beyond the
 * dialog.
 */
#include "gui/tools/deembed.h"

#include "app/deembed_restore.h"
#include "app/model/channel_model.h"
#include "core/deembed.h"
#include "core/log.h"
#include "gui/app_names.h"
#include "gui/global_state.h"
#include "gui/tools/construct.h"
#include "gui/tools/step_response.h"
#include "gui/tools/vna_import.h"

#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

QLabel* note(QWidget* parent) {
    auto* label = new QLabel("See User Manual Section 3.6 for guidance.", parent);
    label->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + "; font-size: 13px;");
    return label;
}

}  // namespace

Deembed::Deembed(int channel, QWidget* parent) : QDialog(parent), _channel(channel) {
    log_line("[WINDOW] De-embed dialog opened for channel " + std::to_string(channel));
    // Channels count from 0 in the code and from 1 on screen: channel 0 is titled "Channel 1".
    setWindowTitle("De-Embedding: Channel " + QString::number(channel + 1));
    setModal(true);
    // Done before record() is handed to the panels. The chain panel keeps that reference, so the
    // entry must stay in place while the dialog lives.
    gui.deembedding[channel];  // an entry of its own from now on
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note(this));
    none = new QRadioButton("No de-embedding", this);
    vna = new QRadioButton("Import S-parameters from VNA", this);
    construct = new QRadioButton("Specify an equipment chain", this);
    const DeembedMethod stored = record().method;
    none->setChecked(stored == DeembedMethod::None);
    vna->setChecked(stored == DeembedMethod::Vna);
    construct->setChecked(stored == DeembedMethod::Construct);

    // Both panels are built whatever the method, so switching between methods loses nothing
    // entered in either.
    vna_import = new VNAImport(record(), this);
    construct_panel = new Construct(record(), this);
    const QColor color(QString::fromStdString(channel_color(channel, gui.light_mode())));
    step_response = new StepResponse(color, this);
    gain_warning = new QLabel(this);
    gain_warning->setWordWrap(true);
    gain_warning->setTextFormat(Qt::PlainText);
    gain_warning->setStyleSheet("color: #ff0030;");
    gain_warning->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{none, vna, construct, vna_import, construct_panel, gain_warning})
        layout->addWidget(w);
    layout->addStretch();
    layout->addWidget(step_response);

    // clicked reports a choice once, where toggled would fire both for the button going off and
    // for the one going on.
    for (QRadioButton* b : {none, vna, construct})
        connect(b, &QRadioButton::clicked, this, [this] { _update_method(); });
    vna_import->on_import = [this] { _update_method(); };
    construct_panel->on_change = [this] {
        if (_complete) _update_method();
    };
    _complete = true;
    // Brings the panels, plot and warning in line with the stored method, and installs that method
    // again as the dialog opens.
    _update_method();
}

DeembedRecord& Deembed::record() { return gui.deembedding[_channel].record; }

// Without de-embedding, or while the chosen panel has no table, s21 stays empty: the method is
// still installed, the plot gets a null pointer and the warning is hidden.
void Deembed::_update_method() {
    DeembedMethod method = DeembedMethod::None;
    std::optional<S21Table> s21;
    if (vna->isChecked()) {
        method = DeembedMethod::Vna;
        s21 = vna_import->s21;
    } else if (construct->isChecked()) {
        method = DeembedMethod::Construct;
        s21 = construct_panel->s21;
    }
    vna_import->setVisible(vna->isChecked());
    construct_panel->setVisible(construct->isChecked());
    install(method, s21);
    // The pointer leads to a local table and is valid only during this call.
    step_response->update(s21 ? &*s21 : nullptr);
    const std::string warning = s21 ? deembed_gain_warning(*s21) : "";
    gain_warning->setText(QString::fromStdString(warning));
    gain_warning->setVisible(!warning.empty());
}

// The dialog's one way into the application layer for a change of method, always for its own
// channel.
void Deembed::install(DeembedMethod method, const std::optional<S21Table>& s21) {
    install_deembedding(_channel, method, s21);
}

std::vector<std::string> Deembed::restore(const std::map<int, DeembedRecord>& records) {
    return restore_deembedding(records);
}

}  // namespace zn::gui
