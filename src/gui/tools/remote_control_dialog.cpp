#include "gui/tools/remote_control_dialog.h"

#include "gui/global_state.h"
#include "gui/remote_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

constexpr const char* EVERY_NETWORK = "0.0.0.0";

}  // namespace

RemoteControlDialog::RemoteControlDialog(RemoteControl& control, QWidget* parent) : QDialog(parent), _control(control) {
    setWindowTitle("Remote Control");
    setModal(true);
    setMinimumWidth(420);
    const app::RemoteSettings& now = gui.remote.state();
    auto* layout = new QVBoxLayout(this);
    // The warning comes and goes: the dialog takes the height it needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    enabled = new QCheckBox("Accept remote commands (SCPI over TCP)", this);
    enabled->setChecked(now.enabled);
    port = new QSpinBox(this);
    port->setRange(1, 65535);
    port->setValue(now.port);
    address = new QComboBox(this);
    address->addItem("This computer only (127.0.0.1)", QString(app::LOOPBACK_ADDRESS));
    address->addItem("Every network (0.0.0.0)", QString(EVERY_NETWORK));
    if (now.address != app::LOOPBACK_ADDRESS && now.address != EVERY_NETWORK)
        address->addItem(QString::fromStdString(now.address), QString::fromStdString(now.address));
    address->setCurrentIndex(address->findData(QString::fromStdString(now.address)));
    auto* form = new QFormLayout();
    form->addRow("Port:", port);
    form->addRow("Listen on:", address);
    warning = new QLabel(
        "Anyone who can reach this computer over the network can then control the instrument and read its data: "
        "no password protects it.",
        this);
    warning->setWordWrap(true);
    warning->setStyleSheet("color: #e04040");
    resource = new QLabel(this);
    resource->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status = new QLabel(this);
    status->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(enabled);
    layout->addLayout(form);
    for (QWidget* w : std::initializer_list<QWidget*>{warning, resource, status, buttons}) layout->addWidget(w);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(address, &QComboBox::currentIndexChanged, this, [this] { show_state(); });
    connect(port, &QSpinBox::valueChanged, this, [this] { show_state(); });
    connect(enabled, &QCheckBox::toggled, this, [this] { show_state(); });
    connect(&_control, &RemoteControl::changed, this, [this] { show_state(); });
    show_state();
}

std::string RemoteControlDialog::chosen_address() const { return address->currentData().toString().toStdString(); }

void RemoteControlDialog::show_state() {
    const std::string where = chosen_address();
    warning->setVisible(!app::loopback_address(where));
    port->setEnabled(enabled->isChecked());
    address->setEnabled(enabled->isChecked());
    const std::string host = app::loopback_address(where) ? where : "<this computer's address>";
    resource->setText(
        QString::fromStdString("VISA resource: TCPIP::" + host + "::" + std::to_string(port->value()) + "::SOCKET"));
    status->setText(QString::fromStdString("Now: " + _control.status_text()));
}

void RemoteControlDialog::apply() {
    _control.choose(app::RemoteSettings{enabled->isChecked(), port->value(), chosen_address()});
}

}  // namespace zn::gui
