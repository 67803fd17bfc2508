// The display benchmark's command line and its result line.
#include "gui/capture/display_benchmark.h"

#include "support/words.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zn::gui {
namespace {

using zn::testing::words;

// An empty word list must leave each checked field at its default. The second command line then
// gives each of the five options a value that differs from its default or, for the warm-up, names
// it outright.
TEST(DisplayBenchOptions, ReadsEveryOptionAndKeepsTheDefaults) {
    const DisplayBenchOptions d = parse_display_bench_options({});
    EXPECT_EQ(d.layout, BenchLayout::startup);
    EXPECT_EQ(std::pair(d.width, d.height), std::pair(1100, 800));
    EXPECT_EQ(d.seconds, 10);
    EXPECT_FALSE(d.forced);
    const DisplayBenchOptions o =
        parse_display_bench_options(words("--layout eight --size 1920x1080 --seconds 2.5 --warmup 1 --forced"));
    EXPECT_EQ(o.layout, BenchLayout::eight);
    EXPECT_EQ(std::pair(o.width, o.height), std::pair(1920, 1080));
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.warmup_seconds, 1);
    EXPECT_TRUE(o.forced);
    // Round trip through layout_name and the parser: a layout spelled differently in one of the
    // two fails here.
    for (const BenchLayout l : {BenchLayout::startup, BenchLayout::vector, BenchLayout::density, BenchLayout::eight})
        EXPECT_EQ(parse_display_bench_options({"--layout", layout_name(l)}).layout, l);
}

TEST(DisplayBenchOptions, RefusalsNameTheOption) {
    // Each pair is a command line and a piece of the expected message. 300x200 is well formed, so
    // it is its values that are refused, while 1100x800x2 fails for the text after the height.
    const std::pair<const char*, const char*> cases[] = {
        {"--layout", "--layout needs a value"},  {"--layout stacked", "--layout is one of"},
        {"--size 1100", "--size takes"},         {"--size 1100x800x2", "--size takes"},
        {"--size 300x200", "--size takes"},      {"--seconds 0", "--seconds takes"},
        {"--seconds ten", "--seconds takes"},    {"--warmup -1", "--warmup takes"},
        {"--fast", "unknown option \"--fast\""},
    };
    for (const auto& [line, expected] : cases) {
        try {
            parse_display_bench_options(words(line));
            // Reached only when the parser did not throw. ADD_FAILURE does not end the test, so
            // the remaining cases still run.
            ADD_FAILURE() << line << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << line << ": " << e.what();
        }
    }
}

TEST(DisplayBenchResult, OneLineUnderItsHeader) {
    DisplayBenchOptions o;
    o.forced = true;
    DisplayBenchResult r;
    // Totals over 10 s become rates in the line: 300 frames give 30.0 fps, 57900 columns give 5790
    // per second, and 12, 6 and 3 CPU seconds give 120%, 60% and 30%.
    r.frames = 300;
    r.frames_with_data = 300;
    r.columns = 57900;
    r.seconds = 10;
    r.gui_cpu_s = 12;
    r.gui_thread_cpu_s = 6;
    r.sampler_cpu_s = 3;
    r.paint_ms_median = 17.25;
    EXPECT_EQ(r.fps(), 30);
    const std::string line = result_line(o, r);
    // Compared word by word, so the padding between the columns may change freely.
    EXPECT_EQ(words(line), words("startup 1100x800 forced 300 30.0 300 5790 120% 60% 30% 17.25"));
    // One header word per value: a column title with a space in it would break this count.
    EXPECT_EQ(words(result_header()).size(), words(line).size());
}

}  // namespace
}  // namespace zn::gui
