/*
 * Edits position, base and resolution straight into gui.timebase and shows whatever the model then
 * holds. Edits go out through the callbacks given to the inputs; changes from anywhere come back
 * through the subscription to show_state. The model is thus the one source of the values, and the
 * widgets keep no state of their own that matters.
 */
#include "gui/timebase/options.h"

#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zn::gui::timebase {

namespace {

CaptionedCombo::Entries entries(const std::vector<BaseStep>& steps) {
    CaptionedCombo::Entries out;
    for (const BaseStep& s : steps) out.emplace_back(s.text, s.ps);
    return out;
}

// Exact comparison of doubles is enough for values that come from the same step table; any other
// value gives -1.
int index_of(const CaptionedCombo& combo, double value) {
    for (std::size_t i = 0; i < combo.entries().size(); ++i)
        if (combo.entries()[i].second == value) return static_cast<int>(i);
    return -1;
}

}  // namespace

Options::Options(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resolution = new CaptionedCombo(
        "Resolution", entries(resolution_steps()), 2, 120,
        [this] { gui.timebase.set_points_per_div(static_cast<int>(resolution->value())); }, this);
    gui.setToolTip(resolution, "Number of points to sample in each timebase division.");
    base = new CaptionedCombo(
        "Base", entries(base_steps()), 10, 130, [this] { gui.timebase.set_base(base->value()); }, this);
    gui.setToolTip(base,
                   "Size of each horizontal timebase division.\nCan also be set by using mouse wheel on main graph.");
    UnitInputOptions opt;
    opt.orientation = 'H';
    opt.default_prefix = QChar('n');
    // An empty result means the model took the position; otherwise the model's own refusal text is
    // handed back to the input.
    opt.apply = [](double v) -> std::optional<QString> {
        if (gui.timebase.set_position(v)) return std::nullopt;
        return QString::fromStdString(gui.timebase.refusal());
    };
    opt.tooltip = "Center of displayed timebase.\nCan also be set by dragging main graph horizontally.";
    position = new UnitInput("Position", gui.timebase.state().position, "s", opt, this);
    layout->addWidget(position);
    layout->addWidget(base);
    layout->addWidget(resolution);
    show_state(gui.timebase.state());
    _subscription = gui.timebase.subscribe([this](const TimebaseState& state) { show_state(state); });
}

// The subscribed lambda holds `this`, so it must be gone before the widget is.
Options::~Options() { gui.timebase.unsubscribe(_subscription); }

void Options::show_state(const TimebaseState& state) {
    // Silences both boxes while they are set, so showing a state is not taken for a user's edit
    // and written back to the model.
    const QSignalBlocker a(base->box), b(resolution->box);
    // A value that is not among the entries leaves the box on its previous choice.
    if (const int i = index_of(*base, state.base_ps); i >= 0) base->set_index(i);
    if (const int i = index_of(*resolution, state.points_per_div); i >= 0) resolution->set_index(i);
    position->show(state.position);
}

}  // namespace zn::gui::timebase
