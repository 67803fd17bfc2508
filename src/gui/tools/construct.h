#pragma once
// The equipment chain panel: a reorderable list of cables and attenuators
// between the device under test and the channel, and the chain's S21.

#include "app/model/deembed_record.h"
#include "core/s21.h"
#include "gui/app_names.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

namespace zn::gui {

class ConstructEntry;

class Construct : public QWidget {
    Q_OBJECT
public:
    // Adds a row per entry of the record's chain and computes its S21; the
    // record's chain follows every later change.
    Construct(DeembedRecord& record, QWidget* parent = nullptr);

    ConstructEntry* add_entry(ChainCategory category);
    void handle_delete(ConstructEntry* entry);
    // Renumbers the rows, stores the chain in the record and recomputes the
    // S21 (hides QWidget::update, which nothing here needs).
    void update();
    // The rows in display order.
    std::vector<ConstructEntry*> entries() const;

    std::optional<S21Table> s21;
    // Runs after every change once the panel is complete.
    std::function<void()> on_change;

    QListWidget* list;
    QPushButton *add_coax, *add_loss;

private:
    DeembedRecord& _record;
};

}  // namespace zn::gui
