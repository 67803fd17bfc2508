/*
 * Makes trace tables and raw CDF sets from simple formulas, writes them as CSV, NPY and NPZ, and
 * compares what comes back. The same files are checked by a Python script that recomputes the
 * formulas, so the helpers here and the script must be changed together. Further tests give the
 * readers foreign layouts, malformed input and oversized tables, and the last one checks that a
 * failed write leaves the old file in place.
 */
#include "core/trace_files.h"
#include "core/atomic_file.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

namespace zn {
namespace {

using zn::testing::read_file;

using zn::testing::TempDir;

// Values numpy can recompute: time 10 + 0.02 i, column c holds i * 0.1 + c / 3,
// and column 1 has no value at point 3.
TraceTable table(std::size_t rows, std::size_t columns) {
    // The order of the arithmetic matters: the script evaluates the same expressions and compares
    // exactly, so even a regrouping that changes the last bit would fail. A table with one column
    // has no gap, because the NaN belongs to column 1.
    TraceTable t;
    t.columns.assign(columns, {});
    for (std::size_t i = 0; i < rows; ++i) {
        t.time.push_back(10 + 0.02 * double(i));
        for (std::size_t c = 0; c < columns; ++c)
            t.columns[c].push_back(c == 1 && i == 3 ? NAN : double(i) * 0.1 + double(c) / 3);
    }
    return t;
}

RawCdf cdf(std::size_t channels, std::size_t points, std::size_t queries) {
    RawCdf r;
    r.channels = channels;
    r.queries = queries;
    for (std::size_t i = 0; i < points; ++i) r.time.push_back(double(i));
    for (std::size_t k = 0; k < channels; ++k)
        for (std::size_t i = 0; i < points; ++i) {
            // The modulus keeps each count within 0 to queries, as raw_cdf refuses larger ones.
            // With 5 queries, channel 1 at point 6 counts 7 % 6 = 1. The loops run over channel,
            // then point, then query, which is the order of the archive's arrays.
            r.n.push_back(double((k + i) % (queries + 1)));
            for (std::size_t s = 0; s < queries; ++s) {
                r.vs.push_back(double(k) + 0.001 * double(i * queries + s));
                r.ys.push_back(double(s) / double(queries));
            }
        }
    return r;
}

// NaN never equals itself, so two gaps at the same place have to be matched explicitly; other
// values must be exactly equal.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

TEST(TraceFiles, CsvLayout) {
    TraceTable t;
    t.time = {0.5, 1e-5, 3};
    t.columns = {{0.1, NAN, -2.5e20}};
    // Lines are separated by CR LF with none after the last row. Numbers use the shortest text
    // that reads back the same, a missing value is written as nan, and an empty table still gives
    // the header.
    EXPECT_EQ(trace_csv(t, {"Channel 1 Voltage (V)"}),
              "# Time (ns),Channel 1 Voltage (V)\r\n0.5,0.1\r\n1e-05,nan\r\n3,-2.5e+20");
    EXPECT_EQ(trace_csv(TraceTable{}, {}), "# Time (ns)");
}

TEST(TraceFiles, WrittenFilesReadBackHereAndInNumpy) {
    TempDir dir;
    // One column gives a table without a gap, three give one with a NaN, and both go through each
    // format.
    for (const std::size_t k : {1u, 3u}) {
        const TraceTable t = table(50, k);
        std::vector<std::string> names;
        for (std::size_t c = 0; c < k; ++c) names.push_back("Channel " + std::to_string(c + 1) + " Voltage (V)");
        const std::string csv = trace_csv(t, names);
        const std::string npy = write_npy(trace_npy(t));
        write_file_atomic(dir.path / ("t" + std::to_string(k) + ".csv"), csv);
        write_file_atomic(dir.path / ("t" + std::to_string(k) + ".npy"), npy);
        for (const TraceTable& back : {parse_trace_csv(csv), trace_table(parse_npy(npy))}) {
            EXPECT_TRUE(same(back.time, t.time));
            ASSERT_EQ(back.columns.size(), k);
            for (std::size_t c = 0; c < k; ++c) EXPECT_TRUE(same(back.columns[c], t.columns[c])) << c;
        }
    }
    const RawCdf raw = cdf(2, 7, 5);
    write_npz(dir.path / "cdf.npz", raw_cdf_npz(raw));
    const RawCdf back = raw_cdf(read_npz(dir.path / "cdf.npz"));
    EXPECT_EQ(back.channels, 2u);
    EXPECT_EQ(back.queries, 5u);
    EXPECT_TRUE(same(back.n, raw.n) && same(back.vs, raw.vs) && same(back.ys, raw.ys) && same(back.time, raw.time));
    // Two times by three voltages, row after row: each row of three densities adds up to 1, which
    // the script checks.
    write_npz(dir.path / "pdf.npz", density_npz({1, 2}, {-1, 0, 1}, {0.25, 0.5, 0.25, 0, 1, 0}));

    // genfromtxt and loadtxt both skip the header because it starts with "#". The comparisons with
    // want are exact and let NaN match NaN.
    const std::string script = R"(
import numpy as n, sys
d = sys.argv[1]
for k in (1, 3):
    want = n.array([[10 + 0.02 * i] + [n.nan if (c == 1 and i == 3) else i * 0.1 + c / 3 for c in range(k)] for i in range(50)])
    a = n.load(d + '/t%d.npy' % k)
    assert a.dtype == n.float64 and a.shape == (50, k + 1), a.shape
    assert n.array_equal(a, want, equal_nan=True)
    c = n.genfromtxt(d + '/t%d.csv' % k, delimiter=',')
    assert c.shape == (50, k + 1) and n.array_equal(c, want, equal_nan=True), c
    l = n.loadtxt(d + '/t%d.csv' % k, delimiter=',')
    assert n.array_equal(l, want, equal_nan=True)
    assert open(d + '/t%d.csv' % k).readline().startswith('# Time (ns),Channel 1 Voltage (V)')
z = n.load(d + '/cdf.npz')
assert sorted(z.files) == ['n', 'time', 'vs', 'ys'], z.files
assert z['n'].shape == (2, 7) and z['vs'].shape == (2, 7, 5) and z['ys'].shape == (2, 7, 5)
assert z['n'][1, 6] == (1 + 6) % 6 and z['vs'][1, 2, 3] == 1 + 0.001 * (2 * 5 + 3) and z['ys'][0, 0, 4] == 4 / 5
p = n.load(d + '/pdf.npz')
assert p['probability_density'].shape == (2, 3) and list(p['voltage']) == [-1, 0, 1]
assert list(p['probability_density'].sum(axis=1)) == [1, 1]
)";
    // The temporary stream is destroyed at the end of this statement, so the script is on disk
    // before the interpreter starts.
    std::ofstream(dir.path / "check.py") << script;
    const std::string cmd = "/usr/bin/python3 " + (dir.path / "check.py").string() + " " + dir.path.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(TraceFiles, OtherArrayLayoutsRead) {
    // Column-major and single precision, as numpy may save them.
    NpyArray f;
    f.descr = "<f4";
    f.fortran_order = true;
    f.shape = {3, 2};
    // The first three numbers are the time column and the next three the value column. The
    // fractions are powers of two, so they are exact in single precision and can be compared with
    // doubles directly.
    const float values[] = {1, 2, 3, 0.5f, 0.25f, 0.125f};  // column by column
    f.data.assign(reinterpret_cast<const char*>(values), sizeof values);
    const TraceTable t = trace_table(f);
    EXPECT_EQ(t.time, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(t.columns.at(0), (std::vector<double>{0.5, 0.25, 0.125}));
    // Blank lines, spaces, "+" and comments anywhere in a CSV.
    const TraceTable c = parse_trace_csv("# from a script\n\n 1, +2\r\n# note\n2 ,nan\n");
    EXPECT_EQ(c.time, (std::vector<double>{1, 2}));
    EXPECT_TRUE(std::isnan(c.columns.at(0)[1]));
}

TEST(TraceFiles, MalformedFilesAreRefused) {
    const std::vector<std::pair<const char*, std::string>> csv = {
        {"a word", "1,2\n2,volt\n"},  {"ragged", "1,2\n2,3,4\n"},      {"time only", "1\n2\n"},
        {"empty", "# header only\n"}, {"times descend", "2,1\n1,1\n"}, {"time nan", "nan,1\n"},
        {"empty field", "1,\n"},
    };
    for (const auto& [why, text] : csv) EXPECT_THROW(parse_trace_csv(text), TraceFileError) << why;

    // Fills in as many zero bytes as the type and shape call for, so a case fails by its layout
    // and not by missing data. With zero rows that is no data at all, however many columns are
    // declared.
    auto array = [](const char* descr, std::vector<std::size_t> shape) {
        NpyArray a;
        a.descr = descr;
        a.shape = std::move(shape);
        a.data.assign(a.byte_size(), '\0');
        return a;
    };
    const std::vector<std::pair<const char*, NpyArray>> npy = {
        {"one column", array("<f8", {4, 1})},
        {"1-D", array("<f8", {4})},
        {"3-D", array("<f8", {2, 2, 2})},
        {"big-endian", array(">f8", {2, 2})},
        {"complex", array("<c16", {2, 2})},
        {"no rows", array("<f8", {0, 2})},
        {"no rows and countless columns", array("<f8", {0, std::size_t{16674686721985041747u}})},
    };
    for (const auto& [why, a] : npy) EXPECT_THROW(trace_table(a), TraceFileError) << why;
    NpyArray short_data = array("<f8", {2, 2});
    // Leaves 8 of the 32 bytes that a 2 by 2 array of doubles needs.
    short_data.data.resize(8);
    EXPECT_THROW(trace_table(short_data), TraceFileError);

    // Both helpers below change a copy of this valid archive, so each case built with them has a
    // single fault.
    const auto good = raw_cdf_npz(cdf(2, 4, 3));
    auto without = [&](const char* name) {
        auto a = good;
        a.erase(name);
        return a;
    };
    auto with = [&](const char* name, NpyArray member) {
        auto a = good;
        a[name] = std::move(member);
        return a;
    };
    // The archive has 3 queries per point, so a count of 4 is one too many.
    std::vector<double> too_many(8, 4.0);
    const std::vector<std::pair<const char*, std::map<std::string, NpyArray>>> npz = {
        {"no ys", without("ys")},
        {"no time", without("time")},
        {"n of another length", with("n", npy_of({2, 3}, std::vector<double>(6)))},
        {"fewer vs queries than ys", with("vs", npy_of({2, 4, 2}, std::vector<double>(16)))},
        {"vs of another channel count", with("vs", npy_of({1, 4, 3}, std::vector<double>(12)))},
        {"counts beyond the queries", with("n", npy_of({2, 4}, too_many))},
        {"a probability density archive", density_npz({1, 2, 3, 4}, {0, 1}, std::vector<double>(8))},
    };
    for (const auto& [why, a] : npz) EXPECT_THROW(raw_cdf(a), TraceFileError) << why;
}

// A reader refuses a file by what it declares, before sizing anything by it.
TEST(TraceFiles, TablesWiderThanAnImportCanTakeAreRefusedAtOnce) {
    // One row of 4 million columns: refused at the 28th field, not after
    // reading them all.
    std::string wide = "1";
    for (int i = 0; i < 4000000; ++i) wide += ",0";
    try {
        parse_trace_csv(wide);
        ADD_FAILURE() << "accepted";
    } catch (const TraceFileError& e) {
        EXPECT_NE(std::string(e.what()).find("line 1 has more than 26 value columns"), std::string::npos) << e.what();
    }
    // The leading 1 is the time, so this row has exactly the largest number of value columns and
    // must still be accepted.
    std::string widest = "1";
    for (std::size_t i = 0; i < TRACE_MAX_VALUE_COLUMNS; ++i) widest += ",0";
    EXPECT_EQ(parse_trace_csv(widest).columns.size(), TRACE_MAX_VALUE_COLUMNS);
    // An array of one row and a million columns, as an NPY file declares it.
    NpyArray a;
    a.descr = "<f8";
    // One column is the time, which leaves the 1000000 value columns the message reports. The data
    // is supplied in full, so the refusal comes from the width.
    a.shape = {1, 1000001};
    a.data.assign(a.byte_size(), '\0');
    try {
        trace_table(a);
        ADD_FAILURE() << "accepted";
    } catch (const TraceFileError& e) {
        EXPECT_NE(std::string(e.what()).find("1000000 value columns; at most 26"), std::string::npos) << e.what();
    }
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile) {
    TempDir dir;
    const auto target = dir.path / "out.csv";
    write_file_atomic(target, "old");
    write_file_atomic(target, "new contents");
    EXPECT_EQ(read_file(target), "new contents");
    EXPECT_THROW(write_file_atomic(dir.path / "missing" / "x.csv", "x"), FileWriteError);

    // A disk that fills up part-way: the old file stays, no temporary is left.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // A write beyond the file size limit raises SIGXFSZ, which would end the process by default.
    // With the signal ignored the write fails with an error instead, and that is what the writer
    // has to turn into FileWriteError.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Just the soft limit is lowered, so the process may raise it again afterwards. It applies to
    // the whole process and has to be restored before other tests write files.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(write_file_atomic(target, std::string(100000, 'x')), FileWriteError);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(read_file(target), "new contents");
    // One entry means that out.csv stands alone: neither the failed write nor the one into the
    // missing folder left anything behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace zn
