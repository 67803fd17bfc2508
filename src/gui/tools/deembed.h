#pragma once
// The de-embedding dialog of one hardware channel: no de-embedding, an S21
// imported from a Touchstone file, or one computed from an equipment chain,
// with a preview of the chosen system's step response. It holds no state of
// its own: it is built from the channel's record in the GUI state, and every
// choice goes straight back there (method, S21 and the post-processor).

#include "app/model/deembed_record.h"
#include "core/s21.h"
#include "gui/app_names.h"

#include <QDialog>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QRadioButton;

namespace zn::gui {

class Construct;
class StepResponse;
class VNAImport;

class Deembed : public QDialog {
    Q_OBJECT
public:
    explicit Deembed(int channel, QWidget* parent = nullptr);

    // Applies the selected method: record, S21, post-processor, preview.
    void _update_method();

    // Installs what the user last chose for each record (no dialog is
    // built). A channel whose record names an unknown cable type, or whose
    // Touchstone file cannot be read, is left without de-embedding; the
    // returned lines say which and why.
    static std::vector<std::string> restore(const std::map<int, DeembedRecord>& records);

    QRadioButton *none, *vna, *construct;
    VNAImport* vna_import;
    Construct* construct_panel;
    StepResponse* step_response;
    QLabel* gain_warning;  // shown when the chosen S21 would blow the trace up

private:
    DeembedRecord& record();
    void install(DeembedMethod method, const std::optional<S21Table>& s21);

    int _channel;
    bool _complete = false;
};

}  // namespace zn::gui
