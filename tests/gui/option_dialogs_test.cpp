// The sampling options, device information and distance units dialogs.
#include "gui/tools/cdf_settings.h"
#include "gui/tools/device_info.h"
#include "gui/tools/timebase_units.h"

#include "main_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zn::gui {
namespace {

using OptionDialogsTest = testing::MainTest;

// QLineEdit's setText() does not emit the signals that end a user's edit, so the handler is called
// directly.
void type(UnitInput* field, const QString& text) {
    field->box->setText(text);
    field->_handle_edit();
}

TEST(IntegerFields, InfinityAndPrefixes) {
    // The word matches in these cases and with a unit after it. The number 0 and factor 1 passed
    // beside it do not count: 1e8 stands for infinity.
    for (const char* text : {"inf", "INF", "Inf triggers", "\u221E"})
        EXPECT_EQ(int_parser(QString::fromUtf8(text), 0, 1), 1e8) << text;
    EXPECT_EQ(int_parser("20k", 20, 1000), 20000);
    EXPECT_EQ(int_parser("2.5", 2.5, 1), 2);  // halves to even
    // The sign replaces the digits only above 1e7, which is itself still written out.
    EXPECT_EQ(int_formatter("", 2e7), QString("\u221E"));
    EXPECT_EQ(int_formatter("", 1e7), QString("10000000"));
    EXPECT_EQ(int_formatter("", 1234), QString("1234"));
}

TEST_F(OptionDialogsTest, SamplingFieldsApplyAtOnceWithinTheirRules) {
    gui.api->_auto_nmin = false;
    CDFSettings d;
    EXPECT_FALSE(d.automatic->isChecked());
    EXPECT_TRUE(d.nmin->isEnabled());
    quiet([&] { type(d.nmax, "inf"); });
    EXPECT_EQ(d.nmax->value(), 1e8);
    EXPECT_EQ(d.nmax->box->text(), QString("\u221E"));
    EXPECT_EQ(gui.api->nmax(), 100000000);
    // Entries out of range move to the nearest limit: a minimum of 3 becomes 5, and a k of 300
    // becomes 250.
    quiet([&] { type(d.nmin, "3"); });
    EXPECT_EQ(gui.api->nmin(), 5);
    quiet([&] { type(d.k, "300"); });
    EXPECT_EQ(gui.api->k(), 250);
    // A minimum above the maximum pushes it up; a maximum below pulls it down.
    quiet([&] { type(d.nmax, "1000"); });
    // The maximum went to 1000 first so that 2000 crosses it. The later 100 crosses the new
    // minimum of 2000 the other way: the field edited last wins.
    quiet([&] { type(d.nmin, "2000"); });
    EXPECT_EQ(d.nmax->value(), 2000);
    EXPECT_EQ(gui.api->nmax(), 2000);
    quiet([&] { type(d.nmax, "100"); });
    EXPECT_EQ(d.nmin->value(), 100);
    EXPECT_EQ(gui.api->nmin(), 100);

    // Both limits are 100 by now, so a maximum of 1e8 below shows that the automatic mode replaced
    // it.
    quiet([&] { d.automatic->setChecked(true); });
    EXPECT_TRUE(gui.api->_auto_nmin);
    EXPECT_EQ(gui._auto_nmin_check_state, 2);
    EXPECT_FALSE(d.nmin->isEnabled());
    EXPECT_FALSE(d.k->isEnabled());
    EXPECT_EQ(gui.api->nmax(), 100000000);  // the automatic settings
    // The fields show them too, not the values typed before.
    EXPECT_EQ(d.nmin->value(), static_cast<double>(gui.api->nmin()));
    EXPECT_EQ(d.nmax->value(), 1e8);
    EXPECT_EQ(d.k->value(), static_cast<double>(gui.api->k()));
}

TEST_F(OptionDialogsTest, DeviceInformation) {
    DeviceInfo d;  // demo mode: four channels, nothing reported
    EXPECT_EQ(d.model->text(), "Zentrel\u2122 7410");
    EXPECT_EQ(d.revision->text(), "Firmware Revision 0");
    EXPECT_EQ(d.serial->text(), "Serial #0000");
    ASSERT_FALSE(d.picture->pixmap().isNull());
    EXPECT_EQ(d.picture->pixmap().width(), 300);
    // Zeros pad the number to four digits; longer numbers are not cut.
    EXPECT_EQ(serial_text(42), "Serial #0042");
    EXPECT_EQ(serial_text(123456), "Serial #123456");
}

TEST_F(OptionDialogsTest, DistanceUnits) {
    {
        // The inner scope destroys the dialog before the checks, so closing is covered too.
        TimebaseUnits d;  // opened and closed: nothing changes
    }
    EXPECT_FALSE(gui._time_transform.state());
    EXPECT_EQ(gui._format_time(1e-9), QString::fromStdString("1 ns"));

    TimebaseUnits d;
    EXPECT_EQ(d.vprop->box->text(), "1.000");
    struct Typed {
        const char* text;
        const char* shown;
    };
    // Accepted values end between 0.010 and 1.000. The m is not read as milli: 660m gives 1.000,
    // not 0.660.
    for (const Typed& t : {Typed{"0.66", "0.660"}, Typed{"660m", "1.000"}, Typed{"0.001", "0.010"}}) {
        type(d.vprop, t.text);
        EXPECT_EQ(d.vprop->box->text(), t.shown) << t.text;
    }
    d.unit_list->setCurrentIndex(1);  // metres
    // Light covers 299.792 mm in 1 ns; times 0.66 that is 197.863 mm.
    type(d.vprop, "0.66");
    EXPECT_EQ(gui._format_time(1e-9), QString("197.863 mm"));
    EXPECT_EQ(gui._format_time(-1e-9), QString("\u2212197.863 mm"));
    d.unit_list->setCurrentIndex(2);  // feet
    // TDR counts the way there and back, so the distance halves: 197.863 mm / 2 / 304.8 mm = 0.325
    // ft.
    d.tdr->click();
    EXPECT_EQ(gui._format_time(1e-9), QString("0.325 ft"));
    d.unit_list->setCurrentIndex(0);  // seconds: velocity and TDR do nothing
    EXPECT_EQ(gui._format_time(1e-9), QString("1 ns"));

    // A unit missing from the list falls back to seconds, and its symbol is not kept.
    d.deserialize(TimeTransform{"furlong", "Furlongs", 1.49e6, 0.5, false});
    EXPECT_EQ(d.unit_list->currentIndex(), 0);
    ASSERT_TRUE(gui._time_transform.state());
    EXPECT_EQ(gui._time_transform.state()->symbol, "s");
}

}  // namespace
}  // namespace zn::gui
