#pragma once
// A captioned entry for a physical quantity: shows "200 mV/div", accepts typed
// text in the same form, clamps to bounds, offers a reset icon, and tells its
// owner about changes.

#include <QWidget>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;

namespace zn::gui {

// Parsing hook: (typed text with U+2212 normalised, base number, prefix
// multiplier) -> value, or nothing for base x multiplier.
using UnitParser = std::function<std::optional<double>(const QString& text, double base, double multiplier)>;
// Formatting hook: (the text box's current text, the value) -> text, or
// nothing for the default form.
using UnitFormatter = std::function<std::optional<QString>(const QString& current_text, double value)>;

// The parse of an entry: nothing when the numeric part is not one number.
std::optional<double> parse_unit_text(const QString& text, const std::optional<QChar>& default_prefix,
                                      const UnitParser& parser = nullptr);

struct UnitInputOptions {
    std::function<void(double value)> callback;
    // Used instead of `callback` when the owner may refuse a value: returns
    // why, and the field then shows the reason and the value in force.
    std::function<std::optional<QString>(double value)> apply;
    // Used instead of `callback` when the owner wants the previous value too.
    std::function<void(double value, double old)> callback_with_old;
    std::function<void()> reset_callback;
    char orientation = 'V';  // 'V': caption above, 'H': caption to the left
    std::pair<double, double> bounds{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::optional<QChar> default_prefix;
    bool always_reset = false;
    UnitFormatter custom_formatter;
    UnitParser custom_parser;
    QString tooltip;
};

class UnitInput : public QWidget {
    Q_OBJECT
public:
    UnitInput(const QString& label, double value, const QString& unit, UnitInputOptions options = {},
              QWidget* parent = nullptr);

    double value() const { return _value; }
    // Clamps, shows and notifies on change; a write is not an edit (no log line).
    void set_value(double v);
    // Shows a value (clamped) without telling the owner: the owner's model
    // changed elsewhere.
    void show(double v);
    std::optional<double> parse(const QString& text) const;
    QString format(double v) const;
    QString serialize();
    void deserialize(const QString& text);
    void reset();

    void set_callback(std::function<void(double)> callback) { _opt.callback = std::move(callback); }
    bool reset_visible() const;
    std::pair<double, double> bounds() const { return _opt.bounds; }

    QLabel* label;
    QLineEdit* box;
    QAction* reset_action;
    // Why the last entry was not taken; hidden while there is nothing to say.
    QLabel* problem;

    // Runs when editing ends (Return, Enter or focus leaving the box).
    void _handle_edit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Says why beside the box, and puts the value in force back into it
    // when asked.
    void refuse(const QString& why, bool restore = true);
    double clamp(double v) const;
    void notify(double old);
    void update_reset();

    double _value;
    double _default;
    QString _unit;
    UnitInputOptions _opt;
};

}  // namespace zn::gui
