// A channel read as a TDR step response, through the functions the window and
// other clients call: the unit switched only with a calibration, the
// impedance measurements, the settings document and the exported file.
#include "app/export_job.h"
#include "app/tdr_calibration.h"
#include "measurements/registry.h"
#include "session_fixture.h"

#include <cmath>
#include <stdexcept>

namespace zn::app::testing {
namespace {

constexpr double EDGE = 0.01;  // ns

double edge(double t, double at) { return 0.5 * std::erfc(-(t - at) / (EDGE * std::sqrt(2.0))); }

class TdrViewTest : public SessionTest {
protected:
    // Reference A: a 0.25 V step at 1 ns into 50 ohms, a section of `ohms`
    // (75 by default) from 2 to 3 ns (round trip), then 50 ohms; shown with
    // a probe factor of 2. The section's far end reflects -rho, seen through
    // its near end both ways.
    ChannelModel& line(double ohms = 75, int index = 8) {
        const double r = (ohms - 50) / (ohms + 50);
        ChannelModel& ref = s.channels.add(index);
        for (int i = 0; i < 1000; ++i) {
            const double t = 5.0 * i / 999;
            ref.data.times.push_back(t);
            ref.data.values.push_back(0.125 * (edge(t, 1) + r * edge(t, 2) + (1 + r) * -r * (1 - r) * edge(t, 3)));
        }
        ref.set_vector(true);
        ref.set_attenuation(2);
        return ref;
    }
    meas::MeasurementResult measure(const char* name, std::optional<meas::Bounds2> region = std::nullopt,
                                    int index = 8) {
        s.dispatcher.update();
        return s.dispatcher.evaluate(*meas::find_measurement(name), index, std::nullopt, region);
    }
    std::string failure(const char* name) {
        try {
            measure(name);
        } catch (const meas::MeasurementFailure& e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(TdrViewTest, AUnitOtherThanVoltsNeedsACalibrationAndAFlatTraceHasNone) {
    ChannelModel& flat = s.channels.add(9);
    for (int i = 0; i < 100; ++i) {
        flat.data.times.push_back(0.01 * i);
        flat.data.values.push_back(0.3);
    }
    const ChannelSettings before = flat.state();
    EXPECT_EQ(set_tdr_unit(flat, tdr::Unit::ohms), tdr::NO_STEP);
    EXPECT_EQ(flat.state(), before);

    ChannelModel& ref = line();
    EXPECT_EQ(set_tdr_unit(ref, tdr::Unit::rho), "");
    ASSERT_TRUE(ref.state().tdr.calibration);
    EXPECT_NEAR(ref.state().tdr.calibration->incident, 0.25, 1e-3);  // as shown, probe factor included
    EXPECT_TRUE(ref.state().tdr_view());
    // A region off the record is refused and the calibration kept.
    TdrSettings off = ref.state().tdr;
    off.region = std::array{7e-9, 8e-9};
    const tdr::Calibration kept = *ref.state().tdr.calibration;
    ref.set_tdr(off);
    EXPECT_EQ(calibrate_tdr(ref), tdr::REGION_EMPTY);
    EXPECT_EQ(*ref.state().tdr.calibration, kept);
}

TEST_F(TdrViewTest, TheImpedanceMeasurementsReadTheLine) {
    ChannelModel& ref = line();
    EXPECT_EQ(failure("TDR Mean Impedance"), meas::text::NOT_TDR);
    ASSERT_EQ(set_tdr_unit(ref, tdr::Unit::ohms), "");
    EXPECT_EQ(failure("TDR Impedance at Cursor"), meas::text::PLACE_CURSOR);
    s.cursors.follow({2.5e-9, 0.3});
    const meas::MeasurementResult at = measure("TDR Impedance at Cursor");
    EXPECT_NEAR(at.val, 75, 0.1);
    EXPECT_DOUBLE_EQ(at.p1[0], 2.5);
    struct Case {
        const char* name;
        meas::Bounds2 region;
        double ohms;
    };
    for (const Case& c : {Case{"TDR Mean Impedance", {2.1, 2.9}, 75},
                          {"TDR Minimum Impedance", {1.2, 1.9}, 50},
                          {"TDR Maximum Impedance", {1.2, 4.9}, 75}})
        EXPECT_NEAR(measure(c.name, c.region).val, c.ohms, 0.1) << c.name;
    // 1 ns of round trip from the launch, at 0.66 c.
    TimeTransform units;
    units.symbol = "m";
    units.factor = 299792458;
    units.vprop = 0.66;
    s._time_transform.assign(units);
    EXPECT_NEAR(measure("TDR Largest Discontinuity").val, 0.299792458 * 0.66 / 2, 1e-3);
    // From a reference plane set at 1.5 ns the section begins half as far.
    TdrSettings from_here = ref.state().tdr;
    from_here.reference = 1.5e-9;
    ref.set_tdr(from_here);
    EXPECT_NEAR(measure("TDR Largest Discontinuity").val, 0.299792458 * 0.66 / 4, 1e-3);
}

TEST_F(TdrViewTest, WithoutARegionTheLineIsReadFromWhereTheLaunchHasSettled) {
    // The launch's own edge passes every impedance from a short to Z0; it is
    // not part of the line.
    struct Case {
        double section, minimum;
    };
    int index = 8;
    for (const Case& c : {Case{75, 50}, {30, 30}}) {
        ChannelModel& ref = line(c.section, index);
        ASSERT_EQ(set_tdr_unit(ref, tdr::Unit::ohms), "");
        EXPECT_NEAR(measure("TDR Minimum Impedance", std::nullopt, index).val, c.minimum, 0.1) << c.section;
        // The mean of the line after the launch lies between Z0 and the section.
        const double mean = measure("TDR Mean Impedance", std::nullopt, index).val;
        EXPECT_GT(mean, std::min(50.0, c.section) - 0.1) << c.section;
        EXPECT_LT(mean, std::max(50.0, c.section) + 0.1) << c.section;
        ++index;
    }
}

TEST_F(TdrViewTest, TheViewTravelsWithTheChannelAndABadOneIsRefused) {
    ChannelModel& ref = line();
    ASSERT_EQ(set_tdr_unit(ref, tdr::Unit::ohms), "");
    TdrSettings t = ref.state().tdr;
    t.z0 = 75;
    t.region = std::array{1.2e-9, 1.8e-9};
    t.reference = 1.1e-9;
    ref.set_tdr(t);
    const ChannelModel::json doc = ref.to_json();
    EXPECT_EQ(ref.parse(doc, true).tdr, ref.state().tdr);
    // The calibration is of the trace as shown: a new probe factor scales
    // both, and the impedance stays.
    s.cursors.follow({2.5e-9, 0.3});
    const double before = measure("TDR Impedance at Cursor").val;
    ref.set_attenuation(10);
    EXPECT_NEAR(ref.state().tdr.calibration->incident, 1.25, 5e-3);
    EXPECT_NEAR(measure("TDR Impedance at Cursor").val, before, 1e-9);
    ref.set_attenuation(2);

    struct Case {
        const char* what;
        const char* key;
        ChannelModel::json value;
        const char* says;
    };
    const Case cases[] = {
        {"an unknown unit", "unit", "furlong", "is not V, rho or ohm"},
        {"no reference impedance", "z0", 0, "outside 1 ohm"},
        {"a region backwards", "region", ChannelModel::json::array({2e-9, 1e-9}), "not before its end"},
        {"a flat calibration", "calibration", {{"base", 0}, {"incident", 0}, {"launch", 1}, {"rise", 0}}, "not above"},
        {"ohms uncalibrated", "calibration", nullptr, "needs its calibration"},
    };
    for (const Case& c : cases) {
        ChannelModel::json bad = doc;
        bad["adv_settings"]["tdr"][c.key] = c.value;
        try {
            ref.parse(bad, true);
            ADD_FAILURE() << c.what << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST_F(TdrViewTest, AnExportedTraceIsWrittenInTheUnitItsHeaderNames) {
    ChannelModel& ref = line();
    ASSERT_EQ(set_tdr_unit(ref, tdr::Unit::ohms), "");
    const ExportPayload p = gather_export(ExportFormat::Csv, {8}, {"A"}, nullptr);
    ASSERT_EQ(p.names.size(), 1u);
    EXPECT_EQ(p.names[0], "Channel A Impedance (ohm)");
    ASSERT_EQ(p.table.columns.size(), 1u);
    const std::vector<double>& z = p.table.columns[0];
    ASSERT_EQ(z.size(), 1000u);
    EXPECT_NEAR(z[500], 75, 0.1);  // 2.5 ns
    EXPECT_EQ(z[0], 0);            // before the launch: the base level, a short
    ASSERT_EQ(set_tdr_unit(ref, tdr::Unit::volts), "");
    EXPECT_EQ(gather_export(ExportFormat::Csv, {8}, {"A"}, nullptr).names[0], "Channel A Voltage (V)");
}

}  // namespace
}  // namespace zn::app::testing
