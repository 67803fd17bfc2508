// Export, streaming and import of traces: the dialog's texts and rules, the
// files written (once, per sweep), and files read back as references.
#include "gui/tools/export.h"

#include "backend/sample_cache.h"
#include "gui/components/channel_checkbox.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/tools/trace_import.h"
#include "main_fixture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace zn::gui {
namespace {

using zn::testing::read_file;

TEST(ExportTexts, DescriptionsNamesAndFilters) {
    struct Case {
        ExportFormat format;
        std::size_t n;
        const char* text;
    };
    // The number of channels picks the wording. One channel gives two columns and the singular
    // "channel"; three give four columns, with the voltages in 2–4; none gives the request to
    // select one.
    const Case cases[] = {
        {ExportFormat::Csv, 1,
         "Two-column CSV file. Column 1 is time (ns) and column 2 is voltage (V) for the selected channel."},
        {ExportFormat::Csv, 3,
         "Four-column CSV file. Column 1 is time (ns) and columns 2\u20134 are voltage (V) for the selected channels."},
        {ExportFormat::Npy, 2,
         "Nx3 NumPy array with columns time (ns) and corresponding voltages (V) for the selected channels."},
        {ExportFormat::RawCdf, 2, "NumPy NPZ with raw CDF data. See manual for documentation."},
        {ExportFormat::Density, 2, "This format is only supported for single-channel export, and cannot be imported."},
        {ExportFormat::Csv, 0, "Select at least one channel to export."},
    };
    for (const Case& c : cases) EXPECT_EQ(format_description(c.format, c.n), c.text) << c.n;
    EXPECT_TRUE(format_description(ExportFormat::Density, 1).starts_with("NumPy NPZ file with keys: time (ns"));
    EXPECT_EQ(file_filter("csv"), "Comma-Separated Values (*.csv)");
    EXPECT_EQ(file_filter("npz"), "NumPy Array Archive (*.npz)");
    EXPECT_EQ(with_extension("/d/trace", "csv"), "/d/trace.csv");
    EXPECT_EQ(with_extension("/d/trace.csv", "csv"), "/d/trace.csv");
    // The extension is matched by case, so "trace.CSV" does not count as having it and gets ".csv"
    // appended.
    EXPECT_EQ(with_extension("/d/trace.CSV", "csv"), "/d/trace.CSV.csv");
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024.
    t.tm_year = 124, t.tm_mon = 4, t.tm_mday = 1, t.tm_hour = 13, t.tm_min = 45, t.tm_sec = 10;
    EXPECT_EQ(stream_name("/d/trace.csv", t), "/d/trace-2024-05-01-13-45-10.csv");
}

TEST(StreamNames, NeverTheSameNameAndInTimeOrder) {
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 4, t.tm_mday = 1, t.tm_hour = 13, t.tm_min = 45, t.tm_sec = 10;
    std::set<std::string> on_disk{"/d/trace-2024-05-01-13-45-12.csv"};  // from an earlier run
    // Looks only at the files on disk, and the names made below are never added there. StreamNames
    // must therefore remember by itself which names it has handed out.
    const auto taken = [&](const std::string& name) { return on_disk.count(name) > 0; };
    StreamNames names;
    std::vector<std::string> made;
    // Three sweeps within second 10 get the plain name, _002 and _003. Second 11 starts again with
    // a plain name, and second 12 begins at _002 because its plain name is already on disk.
    for (int sec : {10, 10, 10, 11, 12}) {
        t.tm_sec = sec;
        made.push_back(names.next("/d/trace.csv", t, taken));
    }
    const std::vector<std::string> expected{"/d/trace-2024-05-01-13-45-10.csv", "/d/trace-2024-05-01-13-45-10_002.csv",
                                            "/d/trace-2024-05-01-13-45-10_003.csv", "/d/trace-2024-05-01-13-45-11.csv",
                                            "/d/trace-2024-05-01-13-45-12_002.csv"};
    EXPECT_EQ(made, expected);
    // Sorted by name, the files come in the order they were written.
    std::vector<std::string> sorted = made;
    // This holds because '.' sorts before '_', which puts the plain name ahead of its numbered
    // followers, and because the numbers are padded with zeros.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, made);
}

// Gives every export test the same small record of four channels and 20 points, whose values tell
// channel and point apart, plus helpers that drive the dialog without clicks.
class ExportTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        std::vector<double> ts;
        // The axis runs from 10 ns to 10.95 ns in steps of 0.05 ns, so point 4 lies at 10.2 ns.
        for (int i = 0; i < 20; ++i) ts.push_back(10 + 0.05 * i);
        quiet([&] { gui.api->set_ts(ts); });
        auto& c = gui.api->cache;
        for (int ch = 0; ch < 4; ++ch)
            for (int t = 0; t < 20; ++t) {
                // The whole part is the channel and the fraction the point: channel index 3 at
                // point 3 holds 3.03. A swapped row or column in a file shows at once.
                c.stat(ch, t, backend::stat::TRACE) = 0.01 * t + ch;
                // A count of 0 marks a point as not measured. Only channel index 1 at point 4 has
                // it, and the tests below expect nan there.
                c.stat(ch, t, backend::stat::N) = (ch == 1 && t == 4) ? 0 : 3;
                for (int q = 0; q < backend::VT_QUERIES; ++q) {
                    c.column(backend::plane::V, ch, t)[q] = 0.001 * q + ch;
                    // The distribution climbs 1/3, 2/3, 1 over the first three queries and stays
                    // at 1 for the rest of the column.
                    c.column(backend::plane::CDF, ch, t)[q] = q < 3 ? (q + 1) / 3.0 : 1.0;
                }
            }
    }
    void select(ExportDialog& d, std::initializer_list<int> rows, ExportFormat f) {
        // Cleared first because a new dialog already has the first channel selected, which would
        // otherwise stay in the export.
        d.channels->clearSelection();
        for (int r : rows) d.channels->item(r)->setSelected(true);
        // Uses the enum value as the row of the combo box, so the entries must stand in the order
        // of ExportFormat.
        d.format->setCurrentIndex(static_cast<int>(f));
    }
    // Runs the event loop until the dialog's writer is done and its result is in.
    void settle(ExportDialog& d) {
        // The wait has to come first: the result reaches the dialog through the event loop, and
        // events processed before the writer is done could miss it.
        d.writer.wait();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::size_t references() const {
        std::size_t n = 0;
        // pseudo marks a reference and counts as 1 when true.
        for (const Channel* c : gui.sidebar->content->channels) n += c->pseudo;
        return n;
    }
    zn::testing::TempDir dir{"zn-export"};
};

TEST_F(ExportTest, ExportWritesOnceAndCloses) {
    ExportDialog d(false);
    EXPECT_NE(log.take().find("[WINDOW] Export dialog opened."), std::string::npos);
    EXPECT_EQ(d.windowTitle(), "Export Trace");
    EXPECT_EQ(d.selected(), std::vector<int>{0});
    EXPECT_TRUE(d.info->text().startsWith("Two-column CSV file."));

    // Density of two channels: Next does nothing.
    select(d, {0, 1}, ExportFormat::Density);
    // The name carries no extension; the dialog adds the one of the chosen format, hence the look
    // for pdf.npz below.
    d.accept_file((dir.path / "pdf").string());
    settle(d);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pdf.npz"));

    // The same dialog goes on to a valid choice, which shows that the refused one left it usable.
    select(d, {0, 1}, ExportFormat::Csv);
    d.accept_file((dir.path / "two").string());
    settle(d);
    const std::string csv = read_file(dir.path / "two.csv");
    // Lines end in CRLF, and the first row is point 0: 10 ns, 0 V on channel 1 and 1 V on channel
    // 2.
    EXPECT_TRUE(csv.starts_with("# Time (ns),Channel 1 Voltage (V),Channel 2 Voltage (V)\r\n10,0,1\r\n"));
    EXPECT_NE(csv.find("\r\n10.2,0.04,nan\r\n"), std::string::npos);  // channel 2 has no point 4
    // The last row has no line break after it.
    EXPECT_FALSE(csv.ends_with("\n"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ExportTest, AFailedWriteSaysSoAndStaysOpen) {
    ExportDialog d(false);
    // The directory "missing" is never created, so the file cannot be opened for writing.
    d.accept_file((dir.path / "missing" / "x.csv").string());
    settle(d);
    log.take();
    EXPECT_TRUE(d.info->text().startsWith("Could not save x.csv: ")) << d.info->text().toStdString();
    // Next must be enabled again, so that the user can try another place from the same dialog.
    EXPECT_TRUE(d.next->isEnabled());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(ExportTest, StreamingWritesOneFilePerCompletedSweep) {
    ExportDialog d(true);
    EXPECT_EQ(d.windowTitle(), "Stream to Disk");
    // The position goes 7, 12, 0 through this test. Moving forward stays within the sweep and
    // writes nothing; only the step back to 0 ends it and yields a file.
    gui.api->idx = 7;  // in the middle of a sweep
    d._check_stream();
    select(d, {0}, ExportFormat::Npy);
    d.accept_file((dir.path / "trace").string());
    EXPECT_EQ(d.info->text(), "Waiting for end of sweep...");
    EXPECT_TRUE(d.next->isHidden());
    EXPECT_FALSE(d.stop->isHidden());
    gui.api->idx = 12;
    d._check_stream();
    settle(d);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));  // nothing until the sweep ends

    gui.api->idx = 0;  // the display took the end of the axis
    d._check_stream();
    settle(d);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u);
    // The stamp is the time of the run, so the name can only be matched by its pattern.
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(trace-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.npy)"))) << names[0];
    EXPECT_EQ(d.info->text().toStdString(), "Saved " + names[0] + ".");
    const NpyArray a = parse_npy(read_file(dir.path / names[0]));
    // 20 points by two columns, time and the one selected channel.
    EXPECT_EQ(a.shape, (std::vector<std::size_t>{20, 2}));
}

TEST_F(ExportTest, ExportedFilesImportAsReferences) {
    {
        ExportDialog d(false);
        select(d, {0, 2}, ExportFormat::RawCdf);
        d.accept_file((dir.path / "cdf").string());
        settle(d);
    }
    {
        ExportDialog d(false);
        select(d, {0, 1, 3}, ExportFormat::Csv);
        d.accept_file((dir.path / "three.csv").string());
        settle(d);
    }
    log.take();
    EXPECT_EQ(quiet([&] { return import_traces(dir.path / "cdf.npz"); }), "");
    // The two references of this file take the indices 8 and 9; the three of the CSV file that
    // follows take 10 to 12.
    ASSERT_EQ(references(), 2u);
    for (const Channel* c : gui.sidebar->content->channels) {
        if (!c->pseudo) continue;
        EXPECT_TRUE(c->multivalued());
        // Asserted, not just expected, because the next line reads through it.
        ASSERT_TRUE(c->model().data.multi);
        EXPECT_EQ(c->model().data.multi->n.size(), 20u);
    }
    EXPECT_EQ(quiet([&] { return import_traces(dir.path / "three.csv"); }), "");
    EXPECT_EQ(references(), 5u);
    // References from one file are told apart by their labels.
    EXPECT_EQ(gui.channels.get(8)->state().custom_label, "cdf (1)");
    EXPECT_EQ(gui.channels.get(9)->state().custom_label, "cdf (2)");
    EXPECT_EQ(gui.channels.get(12)->state().custom_label, "three (3)");
    const ChannelModel* last = gui.channels.get(12);
    ASSERT_TRUE(last);
    // Index 12 is the third CSV column, channel index 3, whose point 3 is 0.01 * 3 + 3. Index 11
    // comes from channel index 1, so the nan of its unmeasured point 4 must survive the trip
    // through the file.
    EXPECT_DOUBLE_EQ(last->data.values.at(3), 3.03);
    EXPECT_TRUE(std::isnan(gui.channels.get(11)->data.values.at(4)));
}

TEST_F(ExportTest, MalformedFilesAddNothing) {
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it. Binary mode keeps the bytes as given.
        std::ofstream(dir.path / name, std::ios::binary) << bytes;
        return dir.path / name;
    };
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {write("word.csv", "# t,v\n1,2\n2,volt\n"), "Could not import word.csv: line 3: \"volt\" is not a number"},
        {write("short.npy", std::string("\x93NUMPY\x01\x00", 8)), "Could not import short.npy: "},
        {write("zip.npz", "PK not really"), "Could not import zip.npz: "},
        {write("text.txt", "1,2\n"), "Could not import text.txt: it is neither a .csv, .npy nor .npz file"},
        {dir.path / "gone.csv", "Could not import gone.csv: it cannot be read"},
    };
    for (const auto& [path, message] : cases) {
        const std::string got = quiet([&] { return import_traces(path); });
        // Only the start is compared, since some of the messages go on with a reason that is not
        // spelled out here.
        EXPECT_TRUE(got.starts_with(message)) << got;
    }
    // No case may leave a reference behind, not even word.csv, whose first data row is valid.
    EXPECT_EQ(references(), 0u);
}

}  // namespace
}  // namespace zn::gui
