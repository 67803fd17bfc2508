#include "gui/tools/deembed.h"

#include "core/equipment_chain.h"
#include "core/log.h"
#include "gui/global_state.h"
#include "gui/model/channel_model.h"
#include "gui/tools/construct.h"
#include "gui/tools/step_response.h"
#include "gui/tools/vna_import.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

QLabel* note(QWidget* parent) {
    auto* label = new QLabel("See User Manual Section 3.6 for guidance.", parent);
    label->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color) + "; font-size: 13px;");
    return label;
}

}  // namespace

std::optional<std::string> unknown_cable(const DeembedRecord& record) {
    for (const ChainEntryRecord& e : record.chain)
        if (!find_cable(e.cable)) return e.cable;
    return std::nullopt;
}

Deembed::Deembed(int channel, QWidget* parent) : QDialog(parent), _channel(channel) {
    log_line("[WINDOW] De-embed dialog opened for channel " + std::to_string(channel));
    setWindowTitle("De-Embedding: Channel " + QString::number(channel + 1));
    setModal(true);
    if (!gui._deembed_info.contains(channel)) {
        gui._deembed_info[channel] = DeembedRecord{};
        gui._deembed_s21[channel] = std::nullopt;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note(this));
    none = new QRadioButton("No de-embedding", this);
    vna = new QRadioButton("Import S-parameters from VNA", this);
    construct = new QRadioButton("Specify an equipment chain", this);
    const DeembedMethod stored = record().method;
    none->setChecked(stored == DeembedMethod::None);
    vna->setChecked(stored == DeembedMethod::Vna);
    construct->setChecked(stored == DeembedMethod::Construct);

    vna_import = new VNAImport(record(), this);
    construct_panel = new Construct(record(), this);
    const QColor color(QString::fromStdString(channel_color(channel, gui.light_mode)));
    step_response = new StepResponse(color, this);
    for (QWidget* w : std::initializer_list<QWidget*>{none, vna, construct, vna_import, construct_panel})
        layout->addWidget(w);
    layout->addStretch();
    layout->addWidget(step_response);

    for (QRadioButton* b : {none, vna, construct})
        connect(b, &QRadioButton::clicked, this, [this] { _update_method(); });
    vna_import->on_import = [this] { _update_method(); };
    construct_panel->on_change = [this] {
        if (_complete) _update_method();
    };
    _complete = true;
    _update_method();
}

DeembedRecord& Deembed::record() { return gui._deembed_info[_channel]; }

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
    step_response->update(s21 ? &*s21 : nullptr);
}

void Deembed::install(DeembedMethod method, const std::optional<S21Table>& s21) {
    record().method = method;
    auto& slot = gui._post_processor[static_cast<std::size_t>(_channel)];
    if (method == DeembedMethod::None)
        slot = nullptr;
    else
        slot = [](int idx) { return gui.deembedder(idx); };
    gui._deembed_s21[_channel] = s21;
    gui.trace_source_changed();
}

std::vector<std::string> Deembed::restore(const std::map<int, DeembedRecord>& records) {
    std::vector<std::string> problems;
    for (const auto& [channel, saved] : records) {
        const std::string which = "Channel " + std::to_string(channel + 1);
        if (const auto cable = unknown_cable(saved)) {
            // Left as it was before the document: nothing half-applied.
            problems.push_back(which + ": unknown cable type \"" + *cable + "\"; de-embedding not restored.");
            continue;
        }
        gui._deembed_info[channel] = saved;
        const Deembed dialog(channel, gui.main.data());
        if (saved.method == DeembedMethod::Vna && saved.filename && !gui._deembed_s21[channel]) {
            // The file the user chose is gone or unreadable: the channel is
            // shown as measured rather than with its ends filled in, and the
            // record keeps the file for the next attempt.
            gui._post_processor[static_cast<std::size_t>(channel)] = nullptr;
            gui.trace_source_changed();
            const std::string name = QFileInfo(QString::fromStdString(*saved.filename)).fileName().toStdString();
            problems.push_back(which + ": Error reading file " + name + "! De-embedding is off.");
        }
    }
    return problems;
}

}  // namespace zn::gui
