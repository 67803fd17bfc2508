// The TDR view in the window: the vertical labels and cursor readouts in rho
// and ohms with open and short said as such, and the channel's panel
// refusing a unit it cannot calibrate for, with the reason shown.
#include "gui/channel/tdr_panel.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/cursors/cursor_row.h"
#include "gui/cursors/cursors.h"
#include "gui/vertical_units.h"
#include "sidebar_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace zn::gui::testing {
namespace {

ChannelSettings shown_in(tdr::Unit unit) {
    ChannelSettings s;
    s.tdr.unit = unit;
    s.tdr.calibration = tdr::Calibration{0.1, 0.25, 1, 0.02};
    return s;
}

TEST(VerticalUnits, LabelsAndReadoutsInEachUnit) {
    // Grid voltages: an open (rho 1), 75 ohms (rho 0.2), the reference
    // (rho 0), 25 ohms (rho -1/3), the base level (a short) and below it.
    const std::vector<double> volts{0.6, 0.4, 0.35, 0.1 + 0.25 * 2 / 3, 0.1, 0.0};
    struct Case {
        tdr::Unit unit;
        QStringList labels;
    };
    const Case cases[] = {
        {tdr::Unit::volts, {"600 mV", "400 mV", "350 mV", "266.6667 mV", "100 mV", "0 V"}},
        {tdr::Unit::rho, {"1 ρ", "200 mρ", "0 ρ", "−333.3333 mρ", "−1 ρ", "−1.4 ρ"}},
        {tdr::Unit::ohms, {"open", "75 Ω", "50 Ω", "25 Ω", "short", "short"}},
    };
    for (const Case& c : cases) {
        const ChannelSettings s = shown_in(c.unit);
        EXPECT_EQ(vertical_labels(s, volts), c.labels) << static_cast<int>(c.unit);
    }
    const ChannelSettings ohms = shown_in(tdr::Unit::ohms);
    EXPECT_EQ(vertical_text(ohms, 0.4), "75 Ω");
    EXPECT_EQ(vertical_text(ohms, 0.7), "open");
    EXPECT_EQ(vertical_delta_text(ohms, 0.35, 0.4), "25 Ω");
    EXPECT_EQ(vertical_delta_text(ohms, 0.35, 0.7), "");  // no number from an open
    EXPECT_EQ(vertical_text(shown_in(tdr::Unit::rho), 0.4), "200 mρ");
    EXPECT_EQ(vertical_text(ChannelSettings{}, 0.4), "400 mV");
    // Times count from the launch (the reference plane) in TDR view only.
    EXPECT_DOUBLE_EQ(readout_time(ohms, 3e-9), 2e-9);
    EXPECT_DOUBLE_EQ(readout_time(ChannelSettings{}, 3e-9), 3e-9);
}

TEST_F(SidebarTest, AUnitThatCannotBeCalibratedIsRefusedInThePanel) {
    Channel& ch = *content().get_channel(0);
    TdrPanel& panel = *ch.advanced_settings->tdr;
    // No data measured: nothing to calibrate on.
    panel.unit->setCurrentIndex(2);
    EXPECT_EQ(panel.unit->currentIndex(), 0);
    EXPECT_EQ(ch.model().state().tdr.unit, tdr::Unit::volts);
    EXPECT_EQ(panel.status->text(), tdr::NO_DATA);
    EXPECT_TRUE(panel.status->styleSheet().contains("color"));
    // The region button needs both cursors.
    panel.region_from_cursors->click();
    EXPECT_EQ(panel.status->text(), "Place both cursors around the incident level");

    // A calibrated view shows in the cursor readouts of the focused channel.
    TdrSettings t = ch.model().state().tdr;
    t.calibration = tdr::Calibration{0.1, 0.25, 1, 0.02};
    t.unit = tdr::Unit::ohms;
    ch.model().set_tdr(t);
    EXPECT_EQ(panel.unit->currentIndex(), 2);
    EXPECT_TRUE(panel.status->text().startsWith("Step 250 mV over 100 mV"));
    Cursors cursors;
    gui.cursors.follow({3e-9, 0.4});
    EXPECT_EQ(cursors.cursor1->y_value->text(), "75 Ω");
    EXPECT_EQ(cursors.cursor1->x_value->text(), "2 ns");
}

}  // namespace
}  // namespace zn::gui::testing
