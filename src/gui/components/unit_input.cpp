/*
 * A captioned number field that reads text with units, keeps the value within bounds and tells its
 * owner about changes. Typed or restored text goes through _handle_edit: parse, clamp, ask the
 * apply hook, then store and reformat. Values set by code enter through set_value, which notifies,
 * or show, which does not. An apply hook may refuse a value and replaces the plain callbacks;
 * after a refusal the old value stays in force and the reason appears under the field.
 */
#include "gui/components/unit_input.h"

#include "core/log.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/util.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace zn::gui {

namespace {

// No value needs more; a longer paste is cut by the field itself.
constexpr int kMaxEntryLength = 64;
// How much of a refused entry the log line quotes.
constexpr qsizetype kQuotedLength = 32;

// The entry as the log shows it: at most a short prefix.
std::string quoted(const QString& text) {
    if (text.size() <= kQuotedLength) return text.toStdString();
    return text.left(kQuotedLength).toStdString() + "...";
}

}  // namespace

// Returns nothing when the text cannot be split into number and unit; the custom parser is not
// asked then. Otherwise the parser goes first and may decline, leaving base times multiplier: 200
// with 1e-3 gives 0.2.
std::optional<double> parse_unit_text(const QString& raw, const std::optional<QChar>& default_prefix,
                                      const UnitParser& parser) {
    // A named local, because the string_view passed to split_unit_text points into it.
    const std::string prefix = default_prefix ? QString(*default_prefix).toStdString() : std::string();
    const auto split =
        split_unit_text(raw.toStdString(), default_prefix ? std::optional<std::string_view>(prefix) : std::nullopt);
    if (!split) return std::nullopt;
    if (parser) {
        QString text = raw;
        // The typographic minus becomes an ASCII one, so parsers need to know only '-'.
        text.replace(QChar(0x2212), '-');
        if (auto v = parser(text, split->base, split->multiplier)) return v;
    }
    return split->base * split->multiplier;
}

UnitInput::UnitInput(const QString& caption, double value, const QString& unit, UnitInputOptions options,
                     QWidget* parent)
    : QWidget(parent), _value(value), _default(value), _unit(unit), _opt(std::move(options)) {
    label = new QLabel(caption, this);
    // The first text is formatted without the hook: the box does not exist yet.
    const QString first = QString::fromStdString(format_value(value)) + unit;
    box = new QLineEdit(first, this);
    box->setMaxLength(kMaxEntryLength);
    if (!_opt.tooltip.isEmpty()) gui.setToolTip(this, _opt.tooltip);
    // Leaving a field nobody typed in reads nothing: its text is the value's
    // own, shortened to what the field shows.
    connect(box, &QLineEdit::editingFinished, this, [this] {
        if (box->isModified()) _handle_edit();
    });
    box->installEventFilter(this);
    reset_action = box->addAction(QIcon("icons/reset.png"), QLineEdit::TrailingPosition);
    reset_action->setVisible(_opt.always_reset);
    connect(reset_action, &QAction::triggered, this, [this] { reset(); });

    QBoxLayout* layout = _opt.orientation == 'H' ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(box);
    problem = new QLabel(this);
    problem->setWordWrap(true);
    problem->setTextFormat(Qt::PlainText);
    problem->setStyleSheet("color: #ff5050; font-size: 11px;");
    problem->hide();
    layout->addWidget(problem);
    // Reads the initial text back, so the starting value is clamped too and becomes what the text
    // says. It needs the problem label and reset action, hence its place at the end.
    _handle_edit();
}

void UnitInput::refuse(const QString& why, bool restore) {
    if (restore) box->setText(format(_value));
    problem->setText(why);
    problem->show();
}

double UnitInput::clamp(double v) const { return std::min(std::max(v, _opt.bounds.first), _opt.bounds.second); }

std::optional<double> UnitInput::parse(const QString& text) const {
    return parse_unit_text(text, _opt.default_prefix, _opt.custom_parser);
}

// The custom formatter is given the text now in the box, so call this before overwriting it; if it
// declines, the standard text with the unit is used.
QString UnitInput::format(double v) const {
    if (_opt.custom_formatter && box) {
        if (auto text = _opt.custom_formatter(box->text(), v)) return *text;
    }
    return QString::fromStdString(format_value(v)) + _unit;
}

// Expects _value to be the new value already. If the apply hook refuses, the old one is put back
// and redisplayed.
void UnitInput::notify(double old) {
    if (_value == old) return;
    if (_opt.apply) {
        if (const std::optional<QString> why = _opt.apply(_value)) {
            _value = old;
            refuse(*why);
        }
        return;
    }
    if (_opt.callback_with_old)
        _opt.callback_with_old(_value, old);
    else if (_opt.callback)
        _opt.callback(_value);
}

void UnitInput::set_value(double v) {
    const double old = _value;
    _value = clamp(v);
    box->setText(format(_value));
    notify(old);
    // After notify, since a refusal may have restored the old value.
    update_reset();
}

void UnitInput::show(double v) {
    // An unchanged value leaves the box alone, so half-typed text survives a state refresh.
    if (clamp(v) == _value) return;
    _value = clamp(v);
    box->setText(format(_value));
    update_reset();
}

void UnitInput::_handle_edit() {
    const double old = _value;
    const auto parsed = parse(box->text());
    if (!parsed) {
        log_error("[ERROR] Could not read \"" + quoted(box->text()) + "\" as a number");
        // The typed text stays, to be mended.
        refuse("\"" + QString::fromStdString(quoted(box->text())) + "\" is not a value", false);
        return;
    }
    const double candidate = clamp(*parsed);
    // The hook is asked before _value changes, unlike in notify. Clamping comes first: with an
    // upper bound of 100 and 100 in force, typing 150 changes nothing and the hook is not called.
    if (_opt.apply && candidate != old) {
        if (const std::optional<QString> why = _opt.apply(candidate)) {
            log_error("[ERROR] " + label->text().toStdString() + " " + shortest_text(candidate) +
                      " refused: " + why->toStdString());
            refuse(*why);
            return;
        }
    }
    problem->hide();
    _value = candidate;
    log_line("[UI] " + label->text().toStdString() + " " + shortest_text(_value) + " " + shortest_text(_default));
    // setText also clears the modified flag, so a later editingFinished is ignored until someone
    // types again.
    box->setText(format(_value));
    if (!_opt.apply) notify(old);
    update_reset();
}

bool UnitInput::reset_visible() const {
    if (_opt.always_reset) return true;
    // Relative, to ignore rounding: with a default of 0.2, 0.200001 is off by 5e-6 and hides the
    // button, 0.20001 by 5e-5 and shows it. A zero default cannot be divided by and is compared
    // exactly.
    if (_default != 0) return std::abs(_value / _default - 1) > 1e-5;
    return _value != 0;
}

void UnitInput::update_reset() { reset_action->setVisible(reset_visible()); }

// The ordinary callback runs only if the value changes, but reset_callback runs on every reset,
// even at the default already.
void UnitInput::reset() {
    set_value(_default);
    if (_opt.reset_callback) _opt.reset_callback();
}

// Also picks the reset icon for the current theme, so calling it after a theme change matters even
// if the text is not used.
QString UnitInput::serialize() {
    reset_action->setIcon(QIcon(gui.light_mode() ? "icons/reset-light.png" : "icons/reset.png"));
    return box->text();
}

// Restored text is treated like typed text: it is clamped, may be refused and notifies the owner.
void UnitInput::deserialize(const QString& text) {
    box->setText(text);
    _handle_edit();
}

bool UnitInput::eventFilter(QObject* watched, QEvent* event) {
    // Select everything shortly after focus arrives, so a click then typing replaces the text.
    if (watched == box && event->type() == QEvent::FocusIn) QTimer::singleShot(1, box, [this] { box->selectAll(); });
    return QWidget::eventFilter(watched, event);
}

}  // namespace zn::gui
