#pragma once
// One row of an equipment chain: its position, what it is, for a cable its
// type and length, its insertion loss, and a remove button.

#include "app/model/deembed_record.h"
#include "core/equipment_chain.h"
#include "gui/app_names.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zn::gui {

class CableType;
class UnitInput;

class ConstructEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 72;

    explicit ConstructEntry(ChainCategory category, QWidget* parent = nullptr);

    ChainCategory category() const { return _category; }
    ChainEntryRecord serialize() const;
    // Applies a saved entry of this row's category, each text re-parsed by
    // its field. Throws std::invalid_argument for another category or a cable
    // type not in the catalogue (nothing applied).
    void deserialize(const ChainEntryRecord& entry);
    // What the row contributes to the chain's S21.
    ChainLink link() const;
    void set_position(int one_based);

    // Any field changed; the remove button was pressed.
    std::function<void()> on_change;
    std::function<void(ConstructEntry*)> on_remove;

    QLabel* position;
    QLabel* category_label;
    CableType* cable_type;
    UnitInput* length;
    UnitInput* loss;
    QPushButton* remove;

private:
    void changed();

    ChainCategory _category;
};

}  // namespace zn::gui
