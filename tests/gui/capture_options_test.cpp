// The command line of the headless capture: what it accepts and what it
// refuses, each refusal naming the option.
#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/counted_run.h"

#include "support/words.h"

#include <gtest/gtest.h>

namespace zn::app {
namespace {

using zn::testing::words;

// Apart from the port, the values asserted here that have a default checked in the next test all
// differ from it (5 sweeps against 1, npy against csv, 640x480 against 1100x800), so an option
// that is parsed but not stored fails here.
TEST(CaptureOptions, ReadsEveryOption) {
    const CaptureOptions o = parse_capture_options(
        words("--port /dev/ttyACM0 --settings lab.json --channels 3,1,3 --sweeps 5 --format npy --out run "
              "--timeout 2.5 --png shot.png --size 640x480 --quiet"));
    EXPECT_EQ(o.port, "/dev/ttyACM0");
    EXPECT_EQ(o.settings, std::filesystem::path("lab.json"));
    // The list "3,1,3" becomes indices 2, 0, 2 and then {0, 2}, so neither the order nor the
    // repetition on the command line survives.
    EXPECT_EQ(o.channels, (std::vector<int>{0, 2}));  // zero-based, sorted, once each
    EXPECT_EQ(o.sweeps, 5);
    EXPECT_EQ(o.format, ExportFormat::Npy);
    EXPECT_EQ(o.out, std::filesystem::path("run"));
    // 2.5 has an exact binary representation, so comparing doubles for equality is sound here; a
    // value such as 0.1 would depend on how the text is converted.
    EXPECT_EQ(o.timeout_s, 2.5);
    EXPECT_EQ(o.png, std::filesystem::path("shot.png"));
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.stream);
}

TEST(CaptureOptions, DefaultsAndTheFormatsExtensions) {
    const CaptureOptions o = parse_capture_options(words("--demo --out a"));
    EXPECT_FALSE(o.port);
    // An empty list records that no selection was made, not that nothing is captured: the npy run
    // in capture_test.cpp gives no --channels and gets five columns, time and four channels.
    EXPECT_TRUE(o.channels.empty());
    EXPECT_EQ(o.sweeps, 1);
    EXPECT_EQ(o.format, ExportFormat::Csv);
    EXPECT_FALSE(o.timeout_s);
    EXPECT_EQ(o.width, 1100);
    EXPECT_EQ(o.height, 800);
    // The format's name is not always its extension: cdf is written as npz.
    const std::pair<const char*, const char*> formats[] = {{"csv", "csv"}, {"npy", "npy"}, {"cdf", "npz"}};
    for (const auto& [name, extension] : formats)
        EXPECT_STREQ(
            format_extension(parse_capture_options(words("--demo --out a --format " + std::string(name))).format),
            extension);
    // Density is checked through the enum because "--format pdf" is refused unless exactly one
    // channel is chosen, so the command line used in the loop above would throw for it.
    EXPECT_STREQ(format_extension(ExportFormat::Density), "npz");
    // Zero sweeps is valid only together with --stream; the same count without it is in the table
    // of refusals.
    EXPECT_EQ(parse_capture_options(words("--demo --stream --sweeps 0 --out a")).sweeps, 0);
    // A known extension chooses the format (any case); other names keep the default.
    const std::pair<const char*, ExportFormat> by_name[] = {{"run.npy", ExportFormat::Npy},
                                                            {"run.NPY", ExportFormat::Npy},
                                                            {"run.csv", ExportFormat::Csv},
                                                            {"run.v2", ExportFormat::Csv},
                                                            {"npy", ExportFormat::Csv}};
    // "run.v2" has an extension that belongs to no format, and "npy" is a bare name without one,
    // so both fall back to csv.
    for (const auto& [name, format] : by_name)
        EXPECT_EQ(parse_capture_options(words("--demo --out " + std::string(name))).format, format) << name;
    // The .npz extension fits both cdf and pdf, so it cannot choose a format by itself; --format
    // has to settle it, and "run.npz" alone is refused.
    EXPECT_EQ(parse_capture_options(words("--demo --out run.npz --format cdf")).format, ExportFormat::RawCdf);
    // Help and version are accepted without --demo or --port, although an empty command line is
    // refused for lacking them, so the check for a source must not apply to these requests.
    EXPECT_TRUE(parse_capture_options(words("--help")).help);
    EXPECT_TRUE(parse_capture_options(words("-h")).help);
    EXPECT_TRUE(parse_capture_options(words("--version")).version);
}

TEST(CaptureOptions, ValuesAfterAnEqualsSignAndImageNames) {
    const CaptureOptions o = parse_capture_options(words("--demo --out=run.npy --channels=2 --png=p3 --size=640x480"));
    EXPECT_EQ(o.out, std::filesystem::path("run.npy"));
    EXPECT_EQ(o.format, ExportFormat::Npy);
    EXPECT_EQ(o.channels, std::vector<int>{1});
    EXPECT_EQ(o.png, std::filesystem::path("p3.png"));  // the image gets its extension as --out does
    EXPECT_EQ(o.width, 640);
    // The extension is recognised in any case and the name stays as typed, so this does not become
    // "shot.PNG.png". An image alone also counts as something to write.
    EXPECT_EQ(parse_capture_options(words("--demo --png shot.PNG")).png, std::filesystem::path("shot.PNG"));
    // Only the first equals sign separates option from value; later ones belong to the file name.
    EXPECT_EQ(parse_capture_options(words("--demo --out=a=b")).out, std::filesystem::path("a=b"));
}

TEST(CaptureOptions, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* line;
        const char* says;
    };
    // Rows are parsed independently, so their order is free. A new row should break one rule and
    // be valid otherwise, or another check may answer first with a different message. "nan" needs
    // its own row because comparisons with it are false, so a plain test for "zero or less" would
    // let it through.
    const Case cases[] = {
        {"", "--demo or --port"},
        {"--out a", "--demo or --port"},
        {"--demo --port /dev/x --out a", "--demo or --port"},
        {"--demo", "nothing to write"},
        {"--demo --out a --bogus", "unknown option --bogus"},
        {"--demo --out a stray", "unexpected argument \"stray\""},
        {"--demo --out a --out b", "--out is given twice"},
        {"--demo --out", "--out needs a value"},
        {"--demo --out a --channels 0", "0 is not a channel"},
        {"--demo --out a --channels 1,9", "9 is not a channel"},
        {"--demo --out a --channels 1,,2", "is not a whole number"},
        {"--demo --out a --channels one", "is not a whole number"},
        {"--demo --out a --sweeps -1", "out of range"},
        {"--demo --out a --sweeps 2x", "is not a whole number"},
        {"--demo --out a --sweeps 0", "for --stream only"},
        {"--demo --out a --format xls", "none of csv, npy, cdf, pdf"},
        {"--demo --out a --format pdf", "exactly one channel"},
        {"--demo --out run.npy --format csv", "\"run.npy\" does not fit --format csv, which writes .csv files"},
        {"--demo --out run.CSV --format cdf", "does not fit --format cdf, which writes .npz files"},
        {"--demo --out run.npz", "give --format cdf or pdf"},
        {"--demo --out a --format pdf --channels 1,2", "exactly one channel"},
        {"--demo --stream", "--stream needs --out"},
        {"--demo --stream --out a --png b.png", "cannot be combined"},
        {"--demo --out a --timeout 0", "positive number of seconds"},
        {"--demo --out a --timeout nan", "positive number of seconds"},
        {"--demo --png a.png --size 100", "WIDTHxHEIGHT"},
        {"--demo --png a.png --size 32x480", "between 64 and 8192"},
        {"--demo --png a.png --size 640x99999", "between 64 and 8192"},
        {"--demo --out dir/", "\"dir/\" names a folder"},
        {"--demo --out .", "\".\" names a folder"},
        {"--demo --out a/..", "names a folder"},
        {"--demo --png shots/", "--png: \"shots/\" names a folder"},
        {"--demo --out=", "--out: the file name is empty"},
        {"--demo --quiet=yes --out a", "--quiet takes no value"},
        {"--demo --out a --measure 1:Frequency", "--measure needs --measurements"},
        {"--demo --measurements m --measure Frequency", "is not CHANNEL:NAME"},
        {"--demo --measurements m --measure 1:Speed", "there is no measurement \"Speed\""},
        {"--demo --measurements m --measure 1,2:Frequency", "takes no reference channel"},
        {"--demo --measurements m --measure 9:Frequency", "\"9\" is no channel label"},
        {"--demo --measurements m --measure 12:Frequency", "\"12\" is no channel label"},
        {"--demo --stream --out a --measurements m", "--measurements cannot be combined with --stream"},
        {"--demo --out a --format cdf --math CH1", "give --format csv or npy"},
        {"--demo --measurements dir/", "--measurements: \"dir/\" names a folder"},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its text matters as well as its type. A wrongly
        // accepted line records a failure without leaving the loop, so the remaining rows still
        // run.
        try {
            parse_capture_options(words(c.line));
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const OptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.line << ": " << e.what();
        }
    }
    // One channel is what the density format needs.
    EXPECT_NO_THROW(parse_capture_options(words("--demo --out a --format pdf --channels 2")));
}

TEST(CaptureOptions, MathChannelsAndMeasurementsRepeat) {
    // The arguments are given as a list because "2,A:Phase (deg)" holds a space and must stay one
    // argument.
    const CaptureOptions o =
        parse_capture_options({"--demo", "--math", "2*CH1", "--math", "CH1-CH3", "--measure", "1:Frequency",
                               "--measure", "2,A:Phase (deg)", "--measurements", "m"});
    // The order given must be kept, since it decides the labels: in capture_test.cpp the first
    // expression becomes channel A and the second B.
    EXPECT_EQ(o.math, (std::vector<std::string>{"2*CH1", "CH1-CH3"}));
    // This has to stop the test on a mismatch, because the next lines index both elements.
    ASSERT_EQ(o.measures.size(), 2u);
    EXPECT_EQ(o.measures[0], (MeasureRequest{"1", std::nullopt, "Frequency"}));
    // The text before the colon splits at the comma into channel "2" and reference "A". Labels
    // stay strings because math channels are named by letters.
    EXPECT_EQ(o.measures[1], (MeasureRequest{"2", "A", "Phase (deg)"}));
    EXPECT_EQ(o.measurements, std::filesystem::path("m.csv"));  // the extension added
    try {
        // The counterpart of "1,2:Frequency" in the table above: whether a reference is required
        // or forbidden depends on the measurement named.
        parse_capture_options({"--demo", "--measurements", "m", "--measure", "1:Voltage Gain"});
        ADD_FAILURE() << "a relative measurement without its reference was accepted";
    } catch (const OptionError& e) {
        EXPECT_NE(std::string(e.what()).find("needs a reference channel"), std::string::npos) << e.what();
    }
}

TEST(CaptureSweeps, ASweepUnderWayWhenTheSettingsArriveDoesNotCount) {
    EXPECT_EQ(sweeps_needed(0, 2, false), 2);
    EXPECT_EQ(sweeps_needed(0, 2, true), 3);
    // The sweeps already counted, those wanted and one more for the sweep under way give 7 + 1 + 1
    // = 9. Without the extra one, the capture could end on a sweep begun under the old settings.
    EXPECT_EQ(sweeps_needed(7, 1, true), 9);
}

TEST(CaptureHelp, UsageNamesEveryOptionAndExitStatus) {
    const std::string usage = capture_usage();
    for (const char* option :
         {"--demo", "--port", "--settings", "--channels", "--sweeps", "--format", "--out", "--stream", "--png",
          "--size", "--timeout", "--quiet", "--help", "--math", "--measure", "--measurements"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // Each status is looked up as its number followed by a space, so renumbering the enum means
    // changing the usage text too.
    for (const ExitCode code : {ExitCode::bad_option, ExitCode::no_instrument, ExitCode::timed_out,
                                ExitCode::write_failed, ExitCode::no_opengl})
        EXPECT_NE(usage.find(std::to_string(static_cast<int>(code)) + " "), std::string::npos);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test that leaves the version number open.
    EXPECT_EQ(version_text().rfind("zentrel ", 0), 0u);
}

}  // namespace
}  // namespace zn::app
