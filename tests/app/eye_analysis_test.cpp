// Eye analysis over the session: settings saved and read back, evaluated on
// the instrument channels' distributions, read and set through the remote
// commands like every other model.
#include "app/eye_analysis.h"
#include "app/remote/scpi_interpreter.h"
#include "app/settings_document.h"
#include "backend/sample_cache.h"

#include "scpi_fixture.h"

namespace zn::app {
namespace {

double gauss_cdf(double x, double mu, double sigma) { return 0.5 * std::erfc(-(x - mu) / (sigma * std::sqrt(2.0))); }

class EyeSessionTest : public testing::ScpiTest {
protected:
    // Channel 1 an eye of 2 Gb/s between 0 and 1 V (sigma 50 mV) with
    // crossings 0.25 and 0.75 ns into the axis, 41 queries a point.
    void fill_eye() {
        const std::vector<double>& ts = *s.api->ts;
        for (int t = 0; t < s.api->T(); ++t) {
            const double u = (ts[static_cast<std::size_t>(t)] - ts.front() - 0.25) / 0.5;
            const double dt = (u - std::round(u)) * 0.5;
            const double w = 0.5 * std::exp(-dt * dt / (2 * 0.01 * 0.01));
            for (int q = 0; q < 41; ++q) {
                const double y = -0.3 + 1.6 * q / 40;
                cache().at(backend::plane::V, 0, t, q) = y;
                cache().at(backend::plane::CDF, 0, t, q) =
                    (1 - w) / 2 * (gauss_cdf(y, 0, 0.05) + gauss_cdf(y, 1, 0.05)) +
                    w * std::clamp((y - 0.4) / 0.2, 0.0, 1.0);
            }
            cache().stat(0, t, backend::stat::N) = 41;
        }
    }
};

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        out.push_back(std::stod(text.substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

TEST_F(EyeSessionTest, TheFiguresOfAnEyeThroughTheRemoteCommands) {
    fill_eye();
    ask("EYE1:STAT ON;BRAT 2 GBPS");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("EYE1:STAT?;BRAT?"), "1;2000000000");
    const std::vector<double> f = numbers(ask("EYE1:DATA?"));
    ASSERT_EQ(f.size(), 14u);
    EXPECT_NEAR(f[0], 0.5e-9, 1e-15);                // the interval of the bit rate
    EXPECT_NEAR(f[1], 1, 0.02);                      // one level
    EXPECT_NEAR(f[2], 0, 0.02);                      // zero level
    EXPECT_NEAR(f[4], 1 - 6 * 0.05, 0.05);           // height at 3 sigma
    EXPECT_NEAR(f[6], 0.5e-9 - 6 * 0.01e-9, 2e-12);  // width
    EXPECT_EQ(ask("EYE1:PROB?"), "\"\"");
    // The attenuation scales what is shown, not what is measured.
    ask("CHAN1:ATT 10;:EYE1:STAT ON");
    s.eyes.tick();
    EXPECT_NEAR(numbers(ask("EYE1:DATA?"))[1], 10, 0.2);
    ask("CHAN1:ATT 1");

    // A mask: the medium hexagon is clear of the levels by many sigmas. At
    // the default 3278 triggers a point that is not certain (the verdict
    // waits); at a million it is.
    ask("MTES1:MASK \"Hexagon (medium)\";TARG 1e-3");
    EXPECT_EQ(ask("MTES1:RES?").substr(0, 10), "UNDECIDED,");
    s.api->set_nmin(1e6, 1e8, 40);
    EXPECT_EQ(ask("MTES1:MASK?;TARG?"), "\"Hexagon (medium)\";0.001");
    const std::string result = ask("MTES1:RES?");
    EXPECT_EQ(result.substr(0, 5), "PASS,") << result;
    EXPECT_EQ(numbers(ask("MTES1:HITS?")).size(), 3u);
    EXPECT_EQ(errors(), std::vector<int>{});

    // A channel with no data says so instead of giving numbers.
    ask("EYE2:STAT ON;:MTES2:MASK \"Hexagon (small)\"");
    EXPECT_EQ(ask("EYE2:PROB?"), "\"No data\"");
    EXPECT_EQ(ask("EYE2:DATA?").substr(0, 8), "9.91E37,");
    EXPECT_EQ(ask("MTES2:RES?"), "NODATA,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,NODATA");
}

TEST_F(EyeSessionTest, EveryAnalysisQueryAnswersOneLineAndTheReasonIsQueued) {
    // Channel 2 has no analysis, channel 1 one without a mask, channel 9 none
    // at all: each query still answers, field for field, so a script that
    // asks several in one line reads them apart.
    ask("EYE1:STAT ON");
    const std::string nan14 = [] {
        std::string s = "9.91E37";
        for (int k = 1; k < 14; ++k) s += ",9.91E37";
        return s;
    }();
    struct Case {
        const char* query;
        std::string answer;
        int error;
    };
    const Case cases[] = {
        {"EYE2:DATA?", nan14, -221},
        {"EYE9:DATA?", nan14, -114},
        {"EYE2:PROB?", "\"No eye analysis on this channel\"", -221},
        {"MTES2:RES?", "NODATA,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,NODATA", -221},
        {"MTES1:RES?", "NODATA,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,NODATA", -221},
        {"MTES1:HITS?", "9.91E37", -221},
        {"JITT9:DATA?", "9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37,9.91E37", -114},
        {"JITT9:TIE?", "9.91E37", -114},
        {"JITT2:TIE?", "9.91E37", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ask(k.query), k.answer) << k.query;
        EXPECT_EQ(errors(), k.error ? std::vector<int>{k.error} : std::vector<int>{}) << k.query;
    }
    // Two queries in one message: two answers.
    const std::string both = ask("EYE2:DATA?;*IDN?");
    EXPECT_EQ(both.substr(0, nan14.size() + 1), nan14 + ";") << both;
    EXPECT_NE(both.find(";Zentrel,7410,"), std::string::npos) << both;
}

TEST_F(EyeSessionTest, WrongSettingsAreRefusedAndNothingChanges) {
    ask("EYE1:STAT ON");
    const EyeSettings before = s.eye_settings.state();
    struct Case {
        const char* message;
        int error;
    };
    const Case cases[] = {
        {"EYE9:STAT ON", -114},
        {"EYE1:BRAT 1", -222},
        {"EYE1:BRAT 2e12", -222},
        {"MTES1:MASK \"Nope\"", -224},
        {"MTES1:MASK:DEF #242{\"name\": \"x\", \"polygons\": [[[0,0],[1,0]]]}", -224},
        {"MTES1:TARG 2", -222},
        {"MTES1:RES?", -221},
        {"MTES3:MASK \"Hexagon (small)\"", -221},
        {"EYE3:DATA?", -221},
    };
    for (const Case& k : cases) {
        ask(k.message);
        EXPECT_EQ(errors(), std::vector<int>{k.error}) << k.message;
    }
    EXPECT_EQ(s.eye_settings.state(), before);
}

TEST_F(EyeSessionTest, TheSettingsTravelInTheDocumentAndAMaskFromAFileWithThem) {
    ask("EYE1:STAT ON;BRAT 10e9;:MTES1:TARG 1e-4");
    ask(R"(MTES1:MASK:DEF "{""name"": ""tri"", ""polygons"": [[[0.4,0.4],[0.6,0.4],[0.5,0.6],[0.4,0.4]]]}")");
    EXPECT_EQ(errors(), std::vector<int>{});
    const json doc = settings_document(s);
    ASSERT_TRUE(doc.contains("eye"));
    EXPECT_EQ(doc["eye"]["0"]["bit_rate"], 1e10);
    EXPECT_EQ(doc["eye"]["0"]["mask"]["name"], "tri");
    const EyeSettings saved = s.eye_settings.state();
    s.eye_settings.assign(EyeSettings{});
    load_settings(s, doc);
    EXPECT_EQ(s.eye_settings.state(), saved);
    // A section that is wrong anywhere is refused whole.
    json bad = doc;
    bad["eye"]["0"]["mask"]["polygons"][0].erase(3);
    EXPECT_THROW(load_settings(s, bad), std::invalid_argument);
    EXPECT_EQ(s.eye_settings.state(), saved);
    json other = doc;
    other["eye"]["9"] = json::object();
    EXPECT_THROW(load_settings(s, other), std::invalid_argument);
}

}  // namespace
}  // namespace zn::app
