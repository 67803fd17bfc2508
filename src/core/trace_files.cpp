/*
 * Turns trace tables, raw CDFs and density maps into CSV text or NPY arrays, and reads traces and
 * raw CDFs back. The array writers pass values in C order to npy_of. The array readers check
 * shapes first and then call npy_doubles, which brings the accepted element types to doubles in C
 * order, so the index arithmetic after it can assume one layout. Each reader also runs its time
 * axis through check_time. Malformed input leaves through wrong() as a TraceFileError, with no
 * partial result returned.
 */
#include "core/trace_files.h"

#include "core/numeric.h"
#include "core/sample_layout.h"
#include "core/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zn {

namespace {

[[noreturn]] void wrong(const std::string& what) { throw TraceFileError(what); }

// The parser splits lines at '\n' alone, so the '\r' of a "\r\n" ending is still at the back here.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole trimmed field is one number: "1.5x" stops before its end and fails,
// and so does "1e999", which is out of range. "nan" and "inf" are accepted, so value columns may
// carry them.
bool parse_number(std::string_view field, double& out) {
    field = trim(field);
    // from_chars takes a leading '-' but no '+'.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    const auto res = std::from_chars(field.data(), field.data() + field.size(), out);
    return res.ec == std::errc{} && res.ptr == field.data() + field.size();
}

void check_time(const std::vector<double>& time) {
    if (time.empty()) wrong("it holds no data points");
    for (std::size_t i = 0; i < time.size(); ++i) {
        // Tested before the order, because comparisons with NaN are false and a NaN would pass the
        // next check. The number in the message counts data points from 1, not file lines.
        if (!std::isfinite(time[i])) wrong("time " + std::to_string(i + 1) + " is not a finite number");
        if (i > 0 && time[i] < time[i - 1]) wrong("the times are not in ascending order");
    }
}

std::string shape_text(const std::vector<std::size_t>& shape) {
    std::string s = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + ")";
}

// Reads count() elements without a bounds check, so npy_doubles has to compare the data size with
// the shape first. An int64 beyond 2^53 may lose its lowest digits.
template <class T>
void convert(const NpyArray& a, std::vector<double>& out) {
    const std::size_t n = a.count();
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        T v;
        // The bytes carry no alignment guarantee for T, so they are copied instead of read through
        // a cast pointer.
        std::memcpy(&v, a.data.data() + i * sizeof(T), sizeof(T));
        out[i] = static_cast<double>(v);
    }
}

// Elements in the file's order rearranged into C order.
std::vector<double> to_c_order(const std::vector<double>& f, const std::vector<std::size_t>& shape) {
    std::vector<double> c(f.size());
    std::vector<std::size_t> index(shape.size(), 0);
    // For shape (2, 3), C-order position 1 is index (0, 1) with Fortran offset 0 * 1 + 1 * 2 = 2,
    // so c[1] = f[2]. Position 3 is index (1, 0) with offset 1, so c[3] = f[1].
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Fortran offset of the C-order multi-index.
        std::size_t offset = 0, stride = 1;
        for (std::size_t d = 0; d < shape.size(); ++d) {
            offset += index[d] * stride;
            stride *= shape[d];
        }
        c[i] = f[offset];
        // Steps the multi-index like an odometer, last dimension first: in shape (2, 3), index (0,
        // 2) wraps its last place to 0 and carries to give (1, 0).
        for (std::size_t d = shape.size(); d-- > 0;) {
            if (++index[d] < shape[d]) break;
            index[d] = 0;
        }
    }
    return c;
}

const NpyArray& member(const std::map<std::string, NpyArray>& archive, const std::string& name) {
    const auto it = archive.find(name);
    if (it == archive.end()) wrong("the archive has no \"" + name + "\"");
    return it->second;
}

}  // namespace

std::vector<double> npy_doubles(const NpyArray& a) {
    if (a.byte_size() != a.data.size()) wrong("the array's data does not match its shape");
    std::vector<double> out;
    if (a.descr == "<f8")
        convert<double>(a, out);
    else if (a.descr == "<f4")
        convert<float>(a, out);
    else if (a.descr == "<i8")
        convert<std::int64_t>(a, out);
    else if (a.descr == "<i4")
        convert<std::int32_t>(a, out);
    else
        wrong("unsupported element type " + quoted_text(a.descr) +
              " (little-endian float64, float32, int64 or int32 expected)");
    // With fewer than two dimensions both orders are the same.
    if (a.fortran_order && a.shape.size() > 1) out = to_c_order(out, a.shape);
    return out;
}

// Copies the values' bytes as they lie in memory, so "<f8" holds only on a little-endian machine.
// The caller must pass exactly as many values as the product of the shape; nothing here compares
// the two.
NpyArray npy_of(std::vector<std::size_t> shape, std::span<const double> values) {
    NpyArray a;
    a.descr = "<f8";
    a.shape = std::move(shape);
    a.data.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return a;
}

namespace {

// Rows [first, last) of the table as CSV lines, each starting with "\r\n".
std::string csv_rows(const TraceTable& table, std::size_t first, std::size_t last) {
    const std::size_t k = table.columns.size();
    // Room for the longest row: "\r\n" plus SHORTEST_MAX characters and a comma for each of the k
    // + 1 numbers. The time has no comma, which leaves one byte per row spare. The writes below
    // are unchecked and depend on this bound, so a change to the row format must change it too.
    std::string out((last - first) * ((k + 1) * (SHORTEST_MAX + 1) + 2), '\0');
    char* p = out.data();
    for (std::size_t r = first; r < last; ++r) {
        *p++ = '\r';
        *p++ = '\n';
        p = shortest_chars(p, table.time[r]);
        for (const auto& column : table.columns) {
            *p++ = ',';
            // A column shorter than the time axis is filled up with NaN instead of being read past
            // its end.
            p = shortest_chars(p, r < column.size() ? column[r] : NAN);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

}  // namespace

std::string trace_csv(const TraceTable& table, const std::vector<std::string>& names) {
    std::string out = "# Time (ns)";
    for (const std::string& name : names) out += "," + name;
    // Each row brings its own leading line break, so a table without rows gives the header alone.
    // parse_trace_csv skips the header for its '#', so the names do not come back on import.
    return out + csv_rows(table, 0, table.time.size());
}

NpyArray trace_npy(const TraceTable& table) {
    const std::size_t rows = table.time.size(), cols = table.columns.size() + 1;
    std::vector<double> values(rows * cols);
    for (std::size_t r = 0; r < rows; ++r) {
        // With two value columns cols is 3, so row 2 has its time at values[6] and its values at 7
        // and 8.
        values[r * cols] = table.time[r];
        for (std::size_t c = 1; c < cols; ++c) {
            const auto& column = table.columns[c - 1];
            values[r * cols + c] = r < column.size() ? column[r] : NAN;
        }
    }
    return npy_of({rows, cols}, values);
}

std::map<std::string, NpyArray> raw_cdf_npz(const RawCdf& cdf) {
    // Built in place: an initialiser list would copy every array once more.
    const std::size_t T = cdf.time.size();
    std::map<std::string, NpyArray> out;
    out.emplace("time", npy_of({T}, cdf.time));
    out.emplace("n", npy_of({cdf.channels, T}, cdf.n));
    out.emplace("vs", npy_of({cdf.channels, T, cdf.queries}, cdf.vs));
    out.emplace("ys", npy_of({cdf.channels, T, cdf.queries}, cdf.ys));
    return out;
}

std::map<std::string, NpyArray> density_npz(const std::vector<double>& time, const std::vector<double>& voltage,
                                            const std::vector<double>& density) {
    std::map<std::string, NpyArray> out;
    out.emplace("time", npy_of({time.size()}, time));
    out.emplace("voltage", npy_of({voltage.size()}, voltage));
    out.emplace("probability_density", npy_of({time.size(), voltage.size()}, density));
    return out;
}

TraceTable parse_trace_csv(std::string_view text) {
    if (text.size() > TRACE_FILE_LIMIT) wrong("the file is too large");
    std::vector<std::vector<double>> rows;
    std::size_t line_no = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Skipped lines count too, so messages give the position in the file.
        ++line_no;
        if (line.empty() || line.front() == '#') continue;
        std::vector<double> row;
        std::string_view rest = line;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view field = rest.substr(0, comma);
            double v;
            // An empty field fails as well, so a trailing comma as in "1,2," is an error.
            if (!parse_number(field, v))
                wrong("line " + std::to_string(line_no) + ": " + quoted_text(trim(field)) + " is not a number");
            row.push_back(v);
            // Checked while the row grows, so a line with a huge number of commas stops at its
            // 28th field instead of filling memory.
            if (row.size() > 1 + TRACE_MAX_VALUE_COLUMNS)
                wrong("line " + std::to_string(line_no) + " has more than " + std::to_string(TRACE_MAX_VALUE_COLUMNS) +
                      " value columns, which is more than can be imported");
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (!rows.empty() && row.size() != rows.front().size())
            wrong("line " + std::to_string(line_no) + " has " + std::to_string(row.size()) + " fields, the first row " +
                  std::to_string(rows.front().size()));
        rows.push_back(std::move(row));
    }
    if (rows.empty()) wrong("it holds no data points");
    if (rows.front().size() < 2) wrong("it has a time column but no values");
    TraceTable table;
    table.columns.assign(rows.front().size() - 1, {});
    for (const auto& row : rows) {
        table.time.push_back(row[0]);
        for (std::size_t c = 1; c < row.size(); ++c) table.columns[c - 1].push_back(row[c]);
    }
    check_time(table.time);
    return table;
}

TraceTable trace_table(const NpyArray& array) {
    if (array.shape.size() != 2 || array.shape[1] < 2)
        wrong("the array's shape " + shape_text(array.shape) + " is not points x (time and values)");
    // Without rows the data says nothing about the column count, which could
    // be any number: refused before anything is sized by it.
    if (array.shape[0] == 0) wrong("it holds no data points");
    // Comes ahead of npy_doubles, so an array that is too wide is refused without being converted.
    if (array.shape[1] - 1 > TRACE_MAX_VALUE_COLUMNS)
        wrong("it has " + std::to_string(array.shape[1] - 1) + " value columns; at most " +
              std::to_string(TRACE_MAX_VALUE_COLUMNS) + " can be imported");
    const std::vector<double> values = npy_doubles(array);
    const std::size_t rows = array.shape[0], cols = array.shape[1];
    TraceTable table;
    table.columns.assign(cols - 1, std::vector<double>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        table.time.push_back(values[r * cols]);
        for (std::size_t c = 1; c < cols; ++c) table.columns[c - 1][r] = values[r * cols + c];
    }
    check_time(table.time);
    return table;
}

RawCdf raw_cdf(const std::map<std::string, NpyArray>& archive) {
    const NpyArray &time = member(archive, "time"), &n = member(archive, "n");
    const NpyArray &vs = member(archive, "vs"), &ys = member(archive, "ys");
    if (time.shape.size() != 1) wrong("\"time\" is not a list of times");
    const std::size_t T = time.shape[0];
    if (n.shape.size() != 2 || n.shape[1] != T)
        wrong("\"n\" has shape " + shape_text(n.shape) + ", not channels x " + std::to_string(T));
    const std::size_t k = n.shape[0];
    for (const auto& [name, a] : {std::pair{"vs", &vs}, std::pair{"ys", &ys}})
        if (a->shape.size() != 3 || a->shape[0] != k || a->shape[1] != T || a->shape[2] == 0)
            wrong(std::string("\"") + name + "\" has shape " + shape_text(a->shape) + ", not " + std::to_string(k) +
                  " x " + std::to_string(T) + " x queries");
    if (vs.shape[2] != ys.shape[2]) wrong("\"vs\" and \"ys\" differ in shape");
    if (vs.shape[2] > static_cast<std::size_t>(VT_QUERIES))
        wrong("a point has more than " + std::to_string(VT_QUERIES) + " query slots");
    // With k at 0, arrays of zero channels would satisfy the shape checks above.
    if (k == 0) wrong("the archive holds no channels");
    RawCdf out;
    out.time = npy_doubles(time);
    // Also refuses T = 0, which the shape checks let through.
    check_time(out.time);
    out.channels = k;
    out.queries = vs.shape[2];
    out.n = npy_doubles(n);
    // Written as a negated range so that NaN, which fails both comparisons, is refused. With 5
    // query slots, 0 and 5 pass and 6 does not.
    for (double c : out.n)
        if (!(c >= 0 && c <= static_cast<double>(out.queries)))
            wrong("a count in \"n\" lies outside 0 to the number of query slots");
    out.vs = npy_doubles(vs);
    out.ys = npy_doubles(ys);
    return out;
}

}  // namespace zn
