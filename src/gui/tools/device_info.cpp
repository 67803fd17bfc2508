/*
 * Fills a modal dialog from one reading of the global instrument state while it is constructed;
 * nothing here refreshes the labels afterwards.
 */
#include "gui/tools/device_info.h"

#include "gui/global_state.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace zn::gui {

// The width of four is a minimum, so longer numbers are never cut: 42 gives "Serial #0042" and
// 12345 gives "Serial #12345".
QString serial_text(long long serial) { return "Serial #" + QString("%1").arg(serial, 4, 10, QChar('0')); }

DeviceInfo::DeviceInfo(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Device Information");
    setModal(true);
    // The dialog also opens without an instrument API: it then shows the four-channel model,
    // revision 0 and serial number 0000.
    const int channels = gui.api ? gui.api->CHANNELS : 4;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    picture = new QLabel(this);
    const QPixmap image("icons/7" + QString::number(channels) + "10.png");
    // A missing or unreadable picture gives a null pixmap and leaves the label empty. The width
    // grows with the channel count: 300 pixels for four channels.
    if (!image.isNull()) picture->setPixmap(image.scaledToWidth(75 * channels, Qt::SmoothTransformation));
    model = new QLabel("Zentrel\u2122 7" + QString::number(channels) + "10", this);
    model->setStyleSheet("font-size: 18px; font-weight: bold; margin-top: 18px;");
    auto* kind = new QLabel("6 GHz Digital Sampling Oscilloscope", this);
    const QString highlight = "color: #" + QString::fromStdString(gui.highlight_color()) + ";";
    kind->setStyleSheet(highlight + " font-size: 14px; margin-bottom: 18px;");
    revision = new QLabel("Firmware Revision " + QString::number(gui.api ? gui.api->firmware_revision() : 0), this);
    serial = new QLabel(serial_text(gui.api ? gui.api->serial_number() : 0), this);
    serial->setStyleSheet(highlight + " margin-bottom: 13px;");
    for (QWidget* w : std::initializer_list<QWidget*>{picture, model, kind, revision, serial}) layout->addWidget(w);
    layout->addStretch();
}

}  // namespace zn::gui
