/*
 * Reads and writes NPY arrays, alone or as ".npy" members of a zip archive. Reading goes from
 * read_npz or read_npz_bytes to read_archive, which picks members from the directory, then through
 * read_member and parse_npy for each one. Sizes stated by the input are checked before they are
 * relied on, and failed checks are thrown as NpyError. Writing runs the other way: write_npy
 * builds each member in memory and zip_close puts them all into the file.
 */
#include "core/npy.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

namespace zn {

namespace {

// Six bytes: the hex escape ends at N, which is not a hex digit.
constexpr std::string_view kMagic = "\x93NUMPY";

// A small reader for the header's Python dict literal.
class HeaderParser {
public:
    explicit HeaderParser(std::string_view s) : _s(s) {}

    // Keys may come in any order, and a repeated key overwrites the earlier value. Parsing stops
    // at the closing brace, so the padding after it is not looked at. A missing brace still ends
    // the loop, because peek() then gives '\0' and quoted() throws.
    NpyArray parse() {
        NpyArray a;
        bool have_descr = false, have_shape = false;
        expect('{');
        while (true) {
            skip_ws();
            if (peek() == '}') break;
            const std::string key = quoted();
            expect(':');
            skip_ws();
            if (key == "descr") {
                a.descr = quoted();
                have_descr = true;
            } else if (key == "fortran_order") {
                const std::string w = word();
                if (w != "True" && w != "False") throw NpyError("malformed array header: fortran_order");
                a.fortran_order = w == "True";
            } else if (key == "shape") {
                a.shape = tuple();
                have_shape = true;
            } else {
                throw NpyError("unexpected key in array header: " + key);
            }
            skip_ws();
            if (peek() == ',') ++_i;
        }
        if (!have_descr || !have_shape) throw NpyError("array header lacks descr or shape");
        return a;
    }

private:
    // '\0' stands for the end of the text, so callers can compare without a bounds check.
    char peek() const { return _i < _s.size() ? _s[_i] : '\0'; }
    void skip_ws() {
        while (_i < _s.size() && std::isspace(static_cast<unsigned char>(_s[_i]))) ++_i;
    }
    void expect(char c) {
        skip_ws();
        if (peek() != c) throw NpyError(std::string("malformed array header: expected '") + c + "'");
        ++_i;
    }
    std::string quoted() {
        skip_ws();
        const char q = peek();
        if (q != '\'' && q != '"') throw NpyError("malformed array header: expected a string");
        // The string ends at the next quote of the same kind; backslashes get no special
        // treatment.
        const auto end = _s.find(q, _i + 1);
        if (end == std::string_view::npos) throw NpyError("malformed array header: open string");
        std::string out(_s.substr(_i + 1, end - _i - 1));
        _i = end + 1;
        return out;
    }
    std::string word() {
        skip_ws();
        const std::size_t b = _i;
        while (_i < _s.size() && std::isalpha(static_cast<unsigned char>(_s[_i]))) ++_i;
        return std::string(_s.substr(b, _i - b));
    }
    // Accepts "()", "(5,)" and "(3, 4)". The empty tuple gives no dimensions, which count() treats
    // as a single element.
    std::vector<std::size_t> tuple() {
        expect('(');
        std::vector<std::size_t> out;
        while (true) {
            skip_ws();
            if (peek() == ')') {
                ++_i;
                break;
            }
            const std::size_t b = _i;
            std::size_t dim = 0;
            while (_i < _s.size() && std::isdigit(static_cast<unsigned char>(_s[_i]))) {
                const auto digit = static_cast<std::size_t>(_s[_i] - '0');
                // Both steps are checked, since a wrapped dimension would pass as a small one and
                // defeat the size checks made later.
                if (__builtin_mul_overflow(dim, std::size_t{10}, &dim) || __builtin_add_overflow(dim, digit, &dim))
                    throw NpyError("malformed array header: shape too large");
                ++_i;
            }
            // No digit was consumed, which covers a minus sign, a stray letter and the end of the
            // text; without this throw the loop would never advance.
            if (b == _i) throw NpyError("malformed array header: bad shape");
            out.push_back(dim);
            skip_ws();
            if (peek() == ',') ++_i;
        }
        return out;
    }

    std::string_view _s;
    std::size_t _i = 0;
};

// Discards instead of closing, so an archive abandoned by an exception writes nothing to disk.
struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

}  // namespace

std::size_t NpyArray::count() const {
    // Starting at 1 makes a shape without dimensions count one element; a zero dimension makes the
    // product 0.
    std::size_t n = 1;
    for (std::size_t d : shape)
        if (__builtin_mul_overflow(n, d, &n)) throw NpyError("array shape too large");
    return n;
}

std::size_t NpyArray::item_size() const {
    // A byte-order mark, one type letter, the size in bytes: "<f8", "|u1".
    std::size_t i = 0;
    // The mark is optional: "<f8" and "f8" both give 8.
    if (i < descr.size() && std::string_view("<>|=").find(descr[i]) != std::string_view::npos) ++i;
    if (i >= descr.size() || !std::isalpha(static_cast<unsigned char>(descr[i])))
        throw NpyError("unsupported element type " + descr);
    ++i;
    const std::string digits = descr.substr(i);
    // At most two digits reach stoul, so it cannot overflow or meet a character it would reject.
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        throw NpyError("unsupported element type " + descr);
    const std::size_t size = std::stoul(digits);
    if (size < 1 || size > 64) throw NpyError("unsupported element type " + descr);
    return size;
}

std::size_t NpyArray::byte_size() const {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count(), item_size(), &bytes)) throw NpyError("array shape too large");
    return bytes;
}

NpyArray NpyArray::from_bytes(std::string bytes) {
    NpyArray a;
    a.descr = "|u1";
    a.shape = {bytes.size()};
    a.data = std::move(bytes);
    return a;
}

NpyArray parse_npy(std::string_view file) {
    // Ten bytes cover the magic, two version bytes and the two-byte header length of version 1, so
    // the reads below stay inside the file.
    if (file.size() < 10 || file.substr(0, 6) != kMagic) throw NpyError("not an NPY array");
    const auto major = static_cast<unsigned char>(file[6]);
    std::size_t header_len = 0, offset = 0;
    if (major == 1) {
        header_len =
            static_cast<unsigned char>(file[8]) | static_cast<std::size_t>(static_cast<unsigned char>(file[9])) << 8;
        offset = 10;
    } else if (major == 2 || major == 3) {
        // Here the length takes four bytes, so the header starts at 12 and the earlier check for
        // ten is not enough.
        if (file.size() < 12) throw NpyError("truncated NPY header");
        for (int i = 0; i < 4; ++i)
            header_len |= static_cast<std::size_t>(static_cast<unsigned char>(file[8 + i])) << (8 * i);
        offset = 12;
    } else {
        throw NpyError("unsupported NPY version " + std::to_string(major));
    }
    if (file.size() < offset + header_len) throw NpyError("truncated NPY header");
    NpyArray a = HeaderParser(file.substr(offset, header_len)).parse();
    // Computed from the header alone and compared with the body before anything is copied, so a
    // huge shape causes no allocation. Bytes beyond that size are dropped, and a.data ends up
    // exactly byte_size() long.
    const std::size_t bytes = a.byte_size();
    const std::string_view body = file.substr(offset + header_len);
    if (body.size() < bytes) throw NpyError("NPY data shorter than its shape");
    a.data.assign(body.substr(0, bytes));
    return a;
}

std::string write_npy(const NpyArray& a) {
    std::string header =
        "{'descr': '" + a.descr + "', 'fortran_order': " + (a.fortran_order ? "True" : "False") + ", 'shape': (";
    for (std::size_t i = 0; i < a.shape.size(); ++i) {
        header += std::to_string(a.shape[i]);
        // A single dimension needs its trailing comma, "(5,)", because "(5)" is a plain number in
        // Python.
        if (a.shape.size() == 1 || i + 1 < a.shape.size()) header += ",";
        if (i + 1 < a.shape.size()) header += " ";
    }
    header += "), }";
    // Pad with spaces so the data starts on a 64-byte boundary; end with a newline.
    const std::size_t unpadded = 10 + header.size() + 1;
    header.append((64 - unpadded % 64) % 64, ' ');
    header += '\n';
    std::string out(kMagic);
    out += '\x01';
    // Appended as a char; as a string literal it would end at once and add nothing.
    out += '\x00';
    out += static_cast<char>(header.size() & 0xFF);
    out += static_cast<char>((header.size() >> 8) & 0xFF);
    out += header;
    out += a.data;
    return out;
}

namespace {

// Deflate expands at most about 1032 to 1; stored data not at all.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Judges the declared sizes before opening the member, then holds the decompressed data to them.
// The limit applies to each member separately, not to the archive as a whole.
std::string read_member(zip_t* z, zip_uint64_t index, const zip_stat_t& st, std::size_t limit) {
    const std::string name = st.name;
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD))
        throw NpyError("archive member " + name + " states no size");
    std::uint64_t most = st.comp_size;
    if (st.comp_method == ZIP_CM_DEFLATE) {
        // The most this member could expand to, with 64 bytes to spare for tiny ones: 10
        // compressed bytes allow 10384. The comparison comes first so that the product saturates
        // instead of wrapping round.
        most = st.comp_size > (std::numeric_limits<std::uint64_t>::max() - 64) / kMaxDeflateRatio
            ? std::numeric_limits<std::uint64_t>::max()
            : st.comp_size * kMaxDeflateRatio + 64;
    } else if (st.comp_method != ZIP_CM_STORE) {
        throw NpyError("archive member " + name + " uses an unsupported compression");
    }
    if (st.size > limit) throw NpyError("archive member " + name + " is too large");
    if (st.size > most) throw NpyError("archive member " + name + " claims more data than it holds");
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
    if (!f) throw NpyError("cannot read archive member " + name);
    // Grow with what really arrives rather than allocating the declared size.
    std::string bytes;
    char buf[65536];
    while (true) {
        const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) throw NpyError("corrupt archive member " + name);
        if (n == 0) break;
        // Checked before the append, so the string never grows beyond the declared size, which is
        // itself within the limit.
        if (bytes.size() + static_cast<std::size_t>(n) > st.size)
            throw NpyError("archive member " + name + " holds more than it declares");
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (bytes.size() != st.size) throw NpyError("short archive member " + name);
    return bytes;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes over src: a successful open hands it to the archive, and a failed one leaves it to be
// freed here. Without a members list every ".npy" entry is read; with one, unlisted entries are
// skipped.
std::map<std::string, NpyArray> read_archive(zip_source_t* src, const std::string& what, std::size_t limit,
                                             const NpzMembers* members) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    // The source still belongs to this function when opening fails, so it must be freed before the
    // throw.
    if (!z) {
        zip_source_free(src);
        throw NpyError("cannot open archive " + what);
    }
    // What to read, found from the directory alone.
    std::vector<std::pair<zip_uint64_t, zip_stat_t>> wanted;
    std::vector<std::string> found;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw NpyError("unreadable archive member");
        const std::string name = st.name;
        if (name.size() < 4 || name.substr(name.size() - 4) != ".npy") continue;
        const std::string member = name.substr(0, name.size() - 4);
        if (members && !listed(members->required, member) && !listed(members->optional, member)) continue;
        // The copied st still points to a name held by the archive, so it is usable only while z
        // is open.
        wanted.emplace_back(static_cast<zip_uint64_t>(i), st);
        found.push_back(member);
    }
    // Checked before any member is decompressed, so an archive lacking a required array fails
    // early.
    if (members)
        for (const std::string& name : members->required)
            if (!listed(found, name)) throw NpyError("the archive holds no \"" + name + "\"");
    std::map<std::string, NpyArray> out;
    // found and wanted are filled in step, so k names the same entry in both. emplace keeps the
    // first array when a name occurs twice.
    for (std::size_t k = 0; k < wanted.size(); ++k)
        out.emplace(found[k], parse_npy(read_member(z.get(), wanted[k].first, wanted[k].second, limit)));
    return out;
}

}  // namespace

std::map<std::string, NpyArray> read_npz(const std::filesystem::path& path, std::size_t member_limit,
                                         const NpzMembers* members) {
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 take the file as a whole.
    zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &error);
    zip_error_fini(&error);
    if (!src) throw NpyError("cannot open archive " + path.string());
    return read_archive(src, path.string(), member_limit, members);
}

std::map<std::string, NpyArray> read_npz_bytes(std::string_view archive, std::size_t member_limit,
                                               const NpzMembers* members) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's. It must remain valid
    // until read_archive returns; the arrays returned hold their own copies.
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_error_fini(&error);
    if (!src) throw NpyError("cannot read archive");
    return read_archive(src, "in memory", member_limit, members);
}

void write_npz(const std::filesystem::path& path, const std::map<std::string, NpyArray>& arrays, bool compress) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw NpyError("cannot create archive " + path.string() + ": " + why);
    }
    // The buffers must live until the archive is written out by zip_close.
    std::vector<std::string> buffers;
    // Reserved in full so that push_back does not move the strings whose data pointers libzip
    // already holds.
    buffers.reserve(arrays.size());
    for (const auto& [name, array] : arrays) {
        buffers.push_back(write_npy(array));
        zip_source_t* src = zip_source_buffer(z.get(), buffers.back().data(), buffers.back().size(), 0);
        if (!src) throw NpyError("cannot add " + name);
        const zip_int64_t idx =
            zip_file_add(z.get(), (name + ".npy").c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // libzip owns the source only once it has been added, so a failure leaves it to be freed
        // here.
        if (idx < 0) {
            zip_source_free(src);
            throw NpyError("cannot add " + name);
        }
        zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // This is where the file gets written. On failure the archive stays open, so its error text
    // can be read and ZipCloser then discards it.
    if (zip_close(z.get()) != 0) throw NpyError("cannot write archive " + path.string() + ": " + zip_strerror(z.get()));
    // A successful zip_close has already freed the archive; letting ZipCloser run as well would
    // free it twice.
    z.release();
}

}  // namespace zn
