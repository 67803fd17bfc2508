/*
 * Shows one chain element and translates it three ways: to text for saving, back from that text,
 * and to the numbers the S21 calculation takes. The category is fixed at construction and decides
 * which fields are shown and which count in the link. Field edits leave through on_change and the
 * remove button through on_remove, so the row knows nothing of its list.
 */
#include "gui/tools/construct_entry.h"

#include "app/deembed_restore.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/tools/cable_type.h"
#include "gui/util.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <limits>
#include <stdexcept>

namespace zn::gui {

namespace {

// Used as an upper bound, it leaves length and loss without a limit above zero.
constexpr double INF = std::numeric_limits<double>::infinity();

// The field's value is always in feet, while its text keeps the unit the user chose. If a unit is
// 3 feet long, typing 2 of it stores 2 * 3 = 6, and the formatter shows 6 / 3 = 2 again.
UnitInputOptions length_options() {
    UnitInputOptions o;
    o.bounds = {0, INF};
    // The number as typed (an SI prefix letter is part of the unit name here)
    // in the unit the text names.
    o.custom_parser = [](const QString& text, double base, double) -> std::optional<double> {
        return base * chain_length_unit(text.toStdString()).feet;
    };
    // Takes the unit from the text now in the field, so reformatting does not switch the user to
    // another unit.
    o.custom_formatter = [](const QString& current, double feet) -> std::optional<QString> {
        const LengthUnit unit = chain_length_unit(current.toStdString());
        return format_value_q(feet / unit.feet, false) + QString::fromUtf8(unit.name.data(), unit.name.size());
    };
    return o;
}

// Sets no parser of its own, only the form of the text: the number followed by "dB".
UnitInputOptions loss_options() {
    UnitInputOptions o;
    o.bounds = {0, INF};
    o.custom_formatter = [](const QString&, double db) -> std::optional<QString> {
        return format_value_q(db, false) + "dB";
    };
    return o;
}

void highlight(UnitInput* field) {
    field->label->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + ";");
}

}  // namespace

// Builds the same fields for both categories, so that serialize and deserialize need no special
// case for hidden ones. The category only sets the caption, the default loss and what goes into
// the layout.
ConstructEntry::ConstructEntry(ChainCategory category, QWidget* parent) : QWidget(parent), _category(category) {
    const bool coax = category == ChainCategory::Coax;
    setFixedHeight(HEIGHT);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 0, 0);
    position = new QLabel("1", this);
    position->setFixedWidth(40);
    category_label = new QLabel(coax ? "Coaxial Cable" : "Attenuator", this);
    category_label->setFixedWidth(100);
    cable_type = new CableType(this);
    length = new UnitInput("Length", DEFAULT_LENGTH_FT, "ft", length_options(), this);
    loss = new UnitInput("Insertion Loss", default_loss_db(category), "dB", loss_options(), this);
    highlight(length);
    highlight(loss);
    cable_type->setFixedWidth(130);
    length->setFixedWidth(90);
    loss->setFixedWidth(90);
    remove = new QPushButton(this);
    remove->setIcon(QIcon(themed_icon("icons/remove", gui.light_mode())));
    remove->setIconSize({12, 12});
    remove->setStyleSheet("padding: 8px; border: none; margin-right: 12px;");

    layout->addWidget(position);
    layout->addWidget(category_label);
    // An attenuator keeps a cable type and a length (they are saved with
    // it) but shows neither.
    if (coax) {
        layout->addWidget(cable_type);
        layout->addWidget(length);
    } else {
        cable_type->hide();
        length->hide();
    }
    layout->addWidget(loss);
    layout->addStretch();
    layout->addWidget(remove);

    length->set_callback([this](double) { changed(); });
    loss->set_callback([this](double) { changed(); });
    // This signal also fires when code changes the selection, so restoring a different cable in
    // deserialize reports a change too.
    connect(cable_type->box, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (on_remove) on_remove(this);
    });
}

// An owner that sets no handler is allowed; calling an empty std::function would throw.
void ConstructEntry::changed() {
    if (on_change) on_change();
}

// Loss and length are saved as their field text rather than as numbers, which preserves the unit
// of the length.
ChainEntryRecord ConstructEntry::serialize() const {
    return {_category, cable_type->value().toStdString(), loss->serialize().toStdString(),
            length->serialize().toStdString()};
}

// Both checks come before the first write, so a refused entry leaves the row as it was. The cable
// name is checked for an attenuator as well, because its hidden type is saved and restored too.
void ConstructEntry::deserialize(const ChainEntryRecord& entry) {
    if (entry.category != _category)
        throw std::invalid_argument(std::string("a \"") + category_name(entry.category) +
                                    "\" entry does not fit this row");
    const QString name = QString::fromStdString(entry.cable);
    if (!find_cable(entry.cable)) throw std::invalid_argument("unknown cable type \"" + entry.cable + "\"");
    cable_type->set_value(name);
    loss->deserialize(QString::fromStdString(entry.loss_text));
    length->deserialize(QString::fromStdString(entry.length_text));
}

// An attenuator contributes only its loss. Its hidden cable and length stay out of the link, or
// they would add cable loss the user cannot see.
ChainLink ConstructEntry::link() const {
    ChainLink out;
    out.loss_db = loss->value();
    if (_category == ChainCategory::Coax) {
        out.cable = find_cable(cable_type->value().toStdString());
        out.length_ft = length->value();
    }
    return out;
}

void ConstructEntry::set_position(int one_based) { position->setText(QString::number(one_based)); }

}  // namespace zn::gui
