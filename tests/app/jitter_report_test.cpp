// The jitter analysis of an instrument channel through the session: its
// settings (threshold as displayed, BER) in the document and over the
// remote server, its figures, and its curves as CSV that numpy reads.
#include "app/jitter_report.h"
#include "app/settings_document.h"
#include "scpi_fixture.h"
#include "support/jitter_clock.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zn::app::testing {
namespace {

// Runs the jitter analysis on a synthetic clock of known random jitter and half period, written
// into channel 1's cache before each test. The figures are read directly from jitter_report,
// through the JITT commands and from the CSV curves, and compared with the two constants here.
// They are in ns, so remote answers, which are in seconds, are compared after a factor of 1e-9.
constexpr double RJ = zn::testing::CLOCK_RJ, HALF = zn::testing::CLOCK_HALF;

class JitterTest : public ScpiTest {
protected:
    // The base fixture has to be up first, since the clock is written through the session's api.
    void SetUp() override {
        ScpiTest::SetUp();
        zn::testing::write_jitter_clock(*s.api, 0);
    }
};

TEST_F(JitterTest, TheChannelsFiguresAtItsThresholdAsDisplayed) {
    // With the attenuation at 2 the automatic threshold must come out at 0.5, the middle of the
    // displayed swing, not of the measured one.
    s.channels.get(0)->set_attenuation(2);  // shown 0 to 1 V
    const JitterReport r = jitter_report(s, 0, ChannelJitterSettings{});
    ASSERT_TRUE(r.result.decomposition) << r.result.problem;
    EXPECT_NEAR(r.result.threshold, 0.5, 0.01);
    EXPECT_NEAR(r.result.decomposition->rj, RJ, 0.03 * RJ);
    EXPECT_LT(r.result.decomposition->dj, 0.1 * RJ);
    EXPECT_NEAR(r.result.ui, HALF, 1e-4);
    // The threshold is set in displayed volts: 2 V is above the signal.
    ChannelJitterSettings above;
    above.threshold = 2.0;
    EXPECT_EQ(jitter_report(s, 0, above).result.problem, jitter::THRESHOLD_OUTSIDE);
    above.threshold = 0.25;  // a quarter of the way up: the same jitter, 2.5 ps earlier
    const JitterReport low = jitter_report(s, 0, above);
    ASSERT_TRUE(low.result.decomposition);
    EXPECT_NEAR(low.result.crossings[0].mean, r.result.crossings[0].mean - 0.0025, 1e-4);
    // Channel index 2 was never written, so the report names the problem instead of giving
    // figures.
    EXPECT_EQ(jitter_report(s, 2, {}).result.problem, jitter::NO_DATA);
}

TEST_F(JitterTest, SetAndReadOverTheRemoteServer) {
    EXPECT_EQ(ask("JITT1:THR?;BER?"), "AUTO;1e-12");
    EXPECT_EQ(ask("JITT1:BER 1e-9;BER?"), "1e-09");
    // A refused BER leaves the 1e-9 set before it in force, and the eye opening below depends on
    // that value.
    EXPECT_EQ(ask("JITT1:BER 0.5"), "");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    const std::string data = ask("JITT1:DATA?");
    std::vector<double> v;
    // The last field has no comma after it, so its end is the end of the text; at then becomes
    // size + 1 and the loop stops. An empty field makes stod throw.
    for (std::size_t at = 0; at <= data.size();) {
        const std::size_t comma = std::min(data.find(',', at), data.size());
        v.push_back(std::stod(data.substr(at, comma - at)));
        at = comma + 1;
    }
    ASSERT_EQ(v.size(), 8u) << data;
    EXPECT_NEAR(v[0], RJ * 1e-9, 0.03 * RJ * 1e-9);            // RJ
    EXPECT_NEAR(v[6], HALF * 1e-9, 1e-13);                     // the unit interval
    EXPECT_EQ(v[7], 2);                                        // crossings
    // One Gaussian tail reaches 1e-9 at 5.998 sigma and each side of the eye loses that much: with
    // 2 ps of jitter in 50 ps, 50 - 2 * 5.998 * 2 = 26.0 ps stay open.
    EXPECT_NEAR(v[3], (HALF - 2 * 5.998 * RJ) * 1e-9, 2e-13);  // the eye open at 1e-9
    EXPECT_EQ(ask("JITT1:PROB?"), "\"\"");
    // Against a 52 ps grid (the eye analysis's bit rate) the falling edge
    // comes 2 ps early.
    ChannelEyeSettings grid;
    grid.bit_rate = 1e9 / 0.052;
    s.eye_settings.set_channel(0, grid);
    const std::string tie = ask("JITT1:TIE?");
    ASSERT_NE(tie.find(','), std::string::npos) << tie;
    // The errors are counted from the first crossing, so its own is zero and the second carries
    // the whole -2 ps.
    EXPECT_EQ(std::stod(tie.substr(0, tie.find(','))), 0) << tie;
    EXPECT_NEAR(std::stod(tie.substr(tie.find(',') + 1)), -2e-12, 1e-14) << tie;
    s.eye_settings.remove_channel(0);
    // A threshold outside the signal is a valid setting: it is stored and queues no error, and
    // only the analysis reports the problem, with the not-a-number value in all eight fields.
    EXPECT_EQ(ask("JITT1:THR 5 V;PROB?"), "\"" + std::string(jitter::THRESHOLD_OUTSIDE) + "\"");
    EXPECT_EQ(ask("JITT1:DATA?"), "9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37");
    EXPECT_EQ(s.jitter_settings.state().channels.at(0).threshold, 5.0);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(JitterTest, TheSettingsTravelInTheDocumentAndBadOnesAreRefused) {
    ChannelJitterSettings c;
    c.threshold = 0.2;
    c.ber = 1e-10;
    s.jitter_settings.set_channel(1, c);
    const nlohmann::ordered_json doc = settings_document(s);
    ASSERT_TRUE(doc.contains("jitter"));
    // Parsing the saved section must give back the same state, so threshold and BER both survive
    // the trip through the document.
    EXPECT_EQ(JitterSettingsModel::parse(doc.at("jitter")), s.jitter_settings.state());
    struct Case {
        const char* what;
        nlohmann::ordered_json section;
        const char* says;
    };
    const Case cases[] = {
        {"not a channel", {{"9", {{"ber", 1e-12}}}}, "not an instrument channel"},
        {"a BER of a half", {{"1", {{"ber", 0.5}}}}, "outside 1e-18 to 1e-2"},
        {"a threshold of text", {{"1", {{"threshold", "high"}}}}, "threshold"},
    };
    for (const Case& k : cases) {
        try {
            JitterSettingsModel::parse(k.section);
            // Reached only if parse accepted the section; a bad one has to leave through the
            // exception, whose text must name what was wrong.
            ADD_FAILURE() << k.what << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << k.what << ": " << e.what();
        }
    }
}

TEST_F(JitterTest, TheCurvesAreCsvThatNumpyReads) {
    const JitterReport r = jitter_report(s, 0, ChannelJitterSettings{});
    ASSERT_TRUE(r.result.decomposition) << r.result.problem;
    zn::testing::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the script opens it.
    std::ofstream(dir.path / "bathtub.csv") << bathtub_csv(r);
    std::ofstream(dir.path / "crossing.csv") << crossing_csv(r);
    // 201 rows over a 50 ps unit interval are 0.25 ps apart, which puts row 32 at 8 ps, or 0.16 of
    // the interval. BER is compared by its logarithm because it spans many decades.
    const std::string script = R"(
import numpy as n, sys, math
d = sys.argv[1]
b = n.loadtxt(d + '/bathtub.csv', delimiter=',')
assert b.shape == (201, 3), b.shape
assert abs(b[0, 1]) < 1e-12 and abs(b[-1, 1] - 1) < 1e-12
four = b[32]  # 8 ps (4 sigma) after the first crossing: its tail alone
want = 0.5 * math.erfc(4 / math.sqrt(2))
assert abs(four[1] - 0.16) < 1e-9 and abs(math.log10(four[2]) - math.log10(want)) < 0.1, (four, want)
assert open(d + '/bathtub.csv').readline().startswith('# Time (ns),Unit Intervals,BER')
c = n.genfromtxt(d + '/crossing.csv', delimiter=',')
assert c.shape[1] == 4 and c.shape[0] > 20, c.shape
assert n.all(n.diff(c[:, 0]) > 0) and c[0, 1] < 1e-3 and c[-1, 1] > 0.999
)";
    std::ofstream(dir.path / "check.py") << script;
    const std::string cmd = "/usr/bin/python3 " + (dir.path / "check.py").string() + " " + dir.path.string();
    // A failed assert ends Python with a nonzero status, which is all this check sees; the details
    // go to the script's own error output.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace zn::app::testing
