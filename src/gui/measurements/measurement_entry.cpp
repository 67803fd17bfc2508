/*
 * Shows one entry of the session's measurement list as a framed widget and turns clicks into
 * changes of that list. The widget holds a handle to the list's entry and reads channel, name,
 * message and live value from it at each update(). Changes of channel or measurement go through
 * gui.measurements by id, and deletion goes through the bar, which takes the widget out once the
 * list reports the removal. Setters for text and style compare with what is shown first, because
 * update() runs after every tick.
 */
#include "gui/measurements/measurement_entry.h"

#include "gui/components/icon_button.h"
#include "gui/measurements/measurements.h"
#include "gui/util.h"
#include "gui/vertical_units.h"
#include "measurements/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// icon("edit") gives "icons/edit-light.png" in light mode and "icons/edit.png" otherwise; the path
// is relative.
QString icon(const char* base) { return QString("icons/") + base + (gui.light_mode() ? "-light" : "") + ".png"; }

QString channel_name(int index) {
    const ChannelModel* c = gui.channels.get(index);
    // An index without a channel model still gets a header text instead of a null access.
    return c ? QString::fromStdString(c->name()) : QString("?");
}

QString channel_colour(int index) { return QString::fromStdString(channel_color(index, gui.light_mode())); }

}  // namespace

MeasurementEntry::MeasurementEntry(Measurements& bar, MeasurementList::Entry entry, QWidget* parent)
    : QFrame(parent), _bar(bar), _entry(std::move(entry)) {
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    header = new QLabel(this);
    header->setFixedWidth(32);
    header->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(6, 2, 4, 2);  // the value clear of the header
    value = new QLabel(this);
    // No tick has filled in a value yet, so without a message the entry reads "Invalid" until its
    // first update().
    show_value(QString::fromStdString(_entry->message.value_or("Invalid")));
    name_label = new QLabel(QString::fromStdString(_entry->name), this);
    name_label->setStyleSheet("color: #a0a0b0; font-size: 13px;");
    column->addWidget(value);
    column->addWidget(name_label);
    edit = flat_icon_button(32, 20, this);
    remove = flat_icon_button(32, 12, this);
    // Checked again in update(), since set_measurement() can turn a jitter entry into another kind
    // and back.
    edit->setVisible(_entry->jitter());
    row->addWidget(header);
    row->addLayout(column);
    row->addWidget(edit);
    row->addWidget(remove);
    connect(edit, &QPushButton::clicked, this, [this] { _select_region(); });
    connect(remove, &QPushButton::clicked, this, [this] { delete_entry(); });
    apply_theme();
}

std::string_view MeasurementEntry::unit() const {
    const meas::Measurement* m = meas::find_measurement(_entry->name);
    // A name the registry does not know has an empty unit; _format_value() then shows the bare
    // number.
    return m ? m->unit : std::string_view{};
}

QString MeasurementEntry::text() const {
    return "Channel " + channel_name(_entry->channel) + " — " + QString::fromStdString(_entry->name);
}

QString MeasurementEntry::_format_value(double v, std::string_view unit) {
    const QString u = QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
    // NaN has to be caught first: it compares false with everything and would otherwise reach the
    // number formatting.
    if (std::isnan(v)) return meas::text::VECTOR_TRACE_REQUIRED;
    // Comes before the test for infinity, so impedance_text() also words an infinite impedance.
    if (unit == "Ω") return impedance_text(v);
    if (std::isinf(v)) return (v < 0 ? QString("−∞ ") : QString("∞ ")) + u;
    // Logarithmic units and percent take no scaling prefix: 50 with "%" stays "50 %", whereas
    // 0.0125 with "V" can read "12.5 mV".
    const bool prefix = unit != "dBm" && unit != "%" && unit != "dB";
    return format_value_q(v, prefix) + u;
}

bool MeasurementEntry::active() const { return gui.measurements.is_active(id()); }

void MeasurementEntry::_set_active() { gui.measurements.set_active(id()); }

void MeasurementEntry::_select_region() {
    gui.cursors.restart();  // the next right click places cursor 1
    // While this is set, update() shows just the message and leaves the style and the region
    // button alone.
    _entry->aux.cursor_sel = true;
    _set_active();
}

void MeasurementEntry::delete_entry() { _bar.remove_measurement(this); }

void MeasurementEntry::set_channel(int index) {
    gui.measurements.set_channel(id(), index);
    // Called for its side effect: it re-applies the header's channel name and colour. The returned
    // JSON is dropped.
    serialize();
}

void MeasurementEntry::set_measurement(const std::string& name) {
    gui.measurements.set_measurement(id(), name);
    // update() does not refresh this label, so a new name must be written here.
    name_label->setText(QString::fromStdString(name));
    serialize();
}

QSize MeasurementEntry::minimumSizeHint() const {
    // At least 200 pixels, and never narrower than the texts inside.
    QSize s = QFrame::minimumSizeHint();
    s.setWidth(std::max(s.width(), 200));
    return s;
}

void MeasurementEntry::mousePressEvent(QMouseEvent* event) {
    // Presses on the header and the value column arrive here; the buttons keep theirs.
    _set_active();
    QFrame::mousePressEvent(event);
}

void MeasurementEntry::apply_theme() {
    QString text = channel_name(_entry->channel), bg = channel_colour(_entry->channel);
    // A relative entry names both channels on two lines, over a vertical gradient from the
    // measured channel's colour at the top to the reference's at the bottom.
    if (_entry->rel_ch) {
        text += "\n" + channel_name(*_entry->rel_ch);
        bg = "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop: 0 " + bg + ", stop: 1 " + channel_colour(*_entry->rel_ch) +
            ")";
    }
    header->setText(text);
    header->setStyleSheet("background-color: " + bg + "; color: " + (gui.light_mode() ? "white" : "black") +
                          "; font-weight: bold;");
    edit->setIcon(QIcon(icon("edit")));
    remove->setIcon(QIcon(icon("remove")));
}

json MeasurementEntry::serialize() {
    apply_theme();
    json out{{"channel", _entry->channel}, {"name", _entry->name}, {"aux_info", _entry->aux.to_json()}};
    // Written for relative entries only; a missing key means there is no reference channel.
    if (_entry->rel_ch) out["rel_ch"] = *_entry->rel_ch;
    return out;
}

void MeasurementEntry::show_value(const QString& text) {
    // An unchanged text ends here, which spares the font measuring and a new layout on most quiet
    // ticks.
    if (value->text() == text) return;
    value->setText(text);
    // Room for any value and its unit, so entries do not shift as digits
    // change, and for longer texts as they are (measured in bold, as when active).
    QFont bold = value->font();
    bold.setBold(true);
    const QFontMetrics m(bold);
    // Worked out anew for each new text, so after a long message has gone the width falls back to
    // that of the sample value.
    value->setMinimumWidth(std::max(m.horizontalAdvance("−888.8888 mV/ns"), m.horizontalAdvance(text)) + 2);
}

void MeasurementEntry::show_style() {
    const bool on = active();
    const QString weight = on ? "bold" : "normal";
    const QString bg = on ? (gui.light_mode() ? "#e0e0e0" : "#303030") : "none";
    const QString value_style = "font-weight: " + weight + ";";
    // Setting a style sheet makes Qt restyle the widget even if the text is the same, so both
    // sheets are compared before they are set.
    if (value->styleSheet() != value_style) value->setStyleSheet(value_style);
    // Only the frame itself: its children keep their own backgrounds.
    const QString frame_style = "MeasurementEntry { background-color: " + bg + "; }";
    if (styleSheet() != frame_style) setStyleSheet(frame_style);
}

void MeasurementEntry::update() {
    if (_entry->aux.cursor_sel) {
        show_value(QString::fromStdString(_entry->message.value_or("")));
        return;
    }
    show_style();
    edit->setVisible(_entry->jitter());
    // A message takes precedence over the number: the live value is formatted only when there is
    // none.
    show_value(_entry->message ? QString::fromStdString(*_entry->message) : _format_value(_entry->live_value, unit()));
}

}  // namespace zn::gui
