#pragma once
// The "Cursors" panel: readouts of the two display cursors and their
// differences, and whether the display draws the cursor lines.

#include "gui/global_state.h"

#include <QGroupBox>

namespace zn::gui {

class CursorRow;
class Enable;

class Cursors : public QGroupBox {
    Q_OBJECT
public:
    explicit Cursors(QWidget* parent = nullptr);
    ~Cursors() override;
    // Shows the cursor model (it calls this on every change, as do the distance units).
    void update();
    void update_color();
    bool shown() const;
    json serialize();

    CursorRow* cursor1;
    CursorRow* cursor2;
    CursorRow* delta;
    Enable* enable;

private:
    int _focus_handle;
    int _cursor_handle;
    int _units_handle;
};

}  // namespace zn::gui
