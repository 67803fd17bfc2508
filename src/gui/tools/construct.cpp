/*
 * Keeps a list of row widgets, the record's saved chain and the combined S21 in step. Adding,
 * removing, dragging or editing a row ends in update(), which rebuilds the chain and the S21 from
 * the rows in display order and then tells the owner. The list itself is the only store of the
 * order.
 */
#include "gui/tools/construct.h"

#include "core/equipment_chain.h"
#include "gui/global_state.h"
#include "gui/tools/construct_entry.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zn::gui {

namespace {

QLabel* hint(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + "; font-size: 13px;");
    return label;
}

}  // namespace

// The record is kept by reference and written on every update, so it must outlive the panel.
Construct::Construct(DeembedRecord& record, QWidget* parent) : QWidget(parent), _record(record) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("Specify each cable, attenuator, or splitter between the DUT and the oscilloscope.", this));
    list = new QListWidget(this);
    list->setFixedHeight(240);
    list->setMinimumWidth(580);  // a cable's row in full
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list);
    layout->addWidget(hint("Drag entries to reorder.", this));
    auto* buttons = new QHBoxLayout();
    add_coax = new QPushButton("Add Coax", this);
    add_loss = new QPushButton("Add Attenuator/Splitter", this);
    buttons->addWidget(add_coax);
    buttons->addWidget(add_loss);
    layout->addLayout(buttons);
    connect(add_coax, &QPushButton::clicked, this, [this] { add_entry(ChainCategory::Coax); });
    connect(add_loss, &QPushButton::clicked, this, [this] { add_entry(ChainCategory::Loss); });
    // A drop moves rows in the model; the row widgets move with them.
    connect(list->model(), &QAbstractItemModel::rowsMoved, this, [this] { update(); });

    // Saved entries, each applied to its new row. Copied first: every row
    // added rewrites the record's chain.
    const std::vector<ChainEntryRecord> saved = _record.chain;
    // deserialize throws for an entry that does not fit its row, and that exception leaves the
    // constructor.
    for (const ChainEntryRecord& e : saved) add_entry(e.category)->deserialize(e);
    // An empty chain adds no rows, so this call is what computes its S21.
    update();
}

// Appends a row with default values and returns it, so that a caller can fill it in.
ConstructEntry* Construct::add_entry(ChainCategory category) {
    auto* entry = new ConstructEntry(category);
    auto* item = new QListWidgetItem(list);
    item->setSizeHint(QSize(0, ConstructEntry::HEIGHT));
    // Must come before update(), which finds the rows through their item widgets. The list owns
    // the entry from here on.
    list->setItemWidget(item, entry);
    entry->on_change = [this] { update(); };
    entry->on_remove = [this](ConstructEntry* e) { handle_delete(e); };
    update();
    return entry;
}

// An entry that is not in the list removes nothing, though the update still runs.
void Construct::handle_delete(ConstructEntry* entry) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->itemWidget(list->item(row)) != entry) continue;
        // The entry's own button handler is still running: it goes later.
        entry->hide();
        // takeItem hands the item to the caller, hence the delete. With the item gone, entries()
        // no longer finds the row, even while its widget waits for deleteLater.
        delete list->takeItem(row);
        entry->deleteLater();
        break;
    }
    update();
}

// A row with no entry widget is skipped, as qobject_cast gives null for a null pointer.
std::vector<ConstructEntry*> Construct::entries() const {
    std::vector<ConstructEntry*> out;
    for (int row = 0; row < list->count(); ++row)
        if (auto* e = qobject_cast<ConstructEntry*>(list->itemWidget(list->item(row)))) out.push_back(e);
    return out;
}

// Numbers, records and links come from one pass, so they share one order: a third row dragged to
// the top becomes position 1 and the first link.
void Construct::update() {
    std::vector<ChainEntryRecord> chain;
    std::vector<ChainLink> links;
    int position = 1;
    for (ConstructEntry* e : entries()) {
        e->set_position(position++);
        chain.push_back(e->serialize());
        links.push_back(e->link());
    }
    _record.chain = std::move(chain);
    s21 = chain_s21(links);
    // Last, so that the listener already sees the new record and S21.
    if (on_change) on_change();
}

}  // namespace zn::gui
