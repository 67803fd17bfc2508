#pragma once
// CDF sampling options: the minimum and maximum triggers per query point and
// the query points per CDF, or the minimum following the trigger holdoff.
// Every edit takes effect at once.

#include "gui/components/unit_input.h"

#include <QDialog>

class QCheckBox;

namespace zn::gui {

// Integer fields: above 1e7 shows "∞"; "∞" or "inf" (any case) reads 1e8.
std::optional<QString> int_formatter(const QString& current, double value);
std::optional<double> int_parser(const QString& text, double base, double multiplier);

class CDFSettings : public QDialog {
    Q_OBJECT
public:
    explicit CDFSettings(QWidget* parent = nullptr);

    // A changed minimum pushes the maximum up, a changed maximum pulls the
    // minimum down; then the settings are applied.
    void _enforce_constraints(double value, bool is_min);
    // The automatic box: 0 off, 2 on.
    void _set_auto(int state);
    void handle_accept();

    QCheckBox* automatic;
    UnitInput *nmin, *nmax, *k;
};

}  // namespace zn::gui
