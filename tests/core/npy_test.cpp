/*
 * Builds arrays and hand-made NPY bytes and checks what the NPY and NPZ readers and writers do
 * with them. Good input goes through a writer and back through a reader, and type, shape and raw
 * data are compared; bad input has to raise NpyError. The archive tests write into a TempDir, so
 * that the files can be reread, patched byte by byte or opened by numpy.
 */
#include "core/npy.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zn {
namespace {

using zn::testing::read_file;

namespace fs = std::filesystem;
using zn::testing::TempDir;

// An empty shape means a scalar, which still holds one value, so {} goes with one number while {0,
// 4} goes with none. The bytes are copied in memory order, which is what "<f8" means on a
// little-endian host.
NpyArray doubles(std::vector<std::size_t> shape, const std::vector<double>& values) {
    NpyArray a;
    a.descr = "<f8";
    a.shape = std::move(shape);
    a.data.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return a;
}

// An NPY file with the given header text (padded like numpy's) and data.
std::string npy_with_header(const std::string& header, const std::string& data = {}) {
    // Ten bytes come before the header text: magic, version and a two-byte length. For a
    // 9-character header, 10 + 9 + 1 is 20, so 44 spaces are added and the data starts at byte 64.
    // The outer % 64 turns a padding of 64 into 0 when the sum already fits.
    std::string h = header;
    h.append((64 - (10 + h.size() + 1) % 64) % 64, ' ');
    h += '\n';
    // The explicit length keeps the zero byte of the version, at which a plain C string would end.
    std::string out("\x93NUMPY\x01\x00", 8);
    // The length is stored low byte first and counts the padding and the newline, so it is taken
    // after both are added.
    out += static_cast<char>(h.size() & 0xFF);
    out += static_cast<char>(h.size() >> 8);
    return out + h + data;
}

TEST(Npy, ArraysOfFloatsAndBytesRoundTripWithTheirShapes) {
    struct Case {
        const char* why;
        NpyArray array;
    };
    const Case cases[] = {
        {"scalar", doubles({}, {2.5})},
        {"vector", doubles({3}, {1, -2, 3.25})},
        {"matrix", doubles({2, 3}, {1, 2, 3, 4, 5, 6})},
        {"empty", doubles({0, 4}, {})},
        {"bytes", NpyArray::from_bytes(std::string("\x00\x01\xff\x7f", 4))},
    };
    for (const Case& c : cases) {
        const std::string file = write_npy(c.array);
        // numpy aligns the data to 64 bytes and ends the header with a newline.
        const std::size_t header_end = 10 + static_cast<unsigned char>(file[8]);
        // The offset above uses just the low byte of the header length, which is enough while the
        // header stays under 256 bytes. The cast to unsigned char keeps a byte of 128 or more from
        // turning negative.
        EXPECT_EQ(header_end % 64, 0u) << c.why;
        EXPECT_EQ(file[header_end - 1], '\n') << c.why;
        const NpyArray back = parse_npy(file);
        EXPECT_EQ(back.descr, c.array.descr) << c.why;
        EXPECT_EQ(back.shape, c.array.shape) << c.why;
        EXPECT_EQ(back.data, c.array.data) << c.why;
        EXPECT_EQ(back.byte_size(), c.array.data.size()) << c.why;
    }
}

TEST(Npy, MalformedFilesAreRefusedWithAnNpyError) {
    struct Case {
        const char* why;
        std::string file;
    };
    // Eight bytes are exactly one "<f8" value, so with shape (1,) the amount of data is right and
    // the refusal has to come from the header fault the case names.
    const std::string eight(8, '\0');
    // In the overflow cases 2^61 * 256 * 8 and 2^32 * 2^32 * 2 both wrap to 0 in 64 bits, so a
    // plain product would let the eight data bytes pass a length check.
    const Case cases[] = {
        {"no magic", "NUMPY\x01\x00\x10\x00{}"},
        {"too short", std::string("\x93NUMPY\x01", 7)},
        {"unknown version", std::string("\x93NUMPY\x09\x00\x02\x00{}", 12)},
        {"header longer than the file", std::string("\x93NUMPY\x01\x00\xff\x00{", 11)},
        {"not a dict", npy_with_header("['descr']")},
        {"no shape", npy_with_header("{'descr': '<f8', 'fortran_order': False, }")},
        {"no descr", npy_with_header("{'fortran_order': False, 'shape': (1,), }", eight)},
        {"unknown key", npy_with_header("{'descr': '<f8', 'colour': 1, 'shape': (1,), }", eight)},
        {"open string", npy_with_header("{'descr: '<f8', 'shape': (1,), }", eight)},
        {"bad shape", npy_with_header("{'descr': '<f8', 'fortran_order': False, 'shape': (x,), }", eight)},
        {"fortran_order not a truth value",
         npy_with_header("{'descr': '<f8', 'fortran_order': Maybe, 'shape': (1,), }", eight)},
        {"unknown type", npy_with_header("{'descr': 'f', 'fortran_order': False, 'shape': (1,), }", eight)},
        {"type without letter", npy_with_header("{'descr': '<8', 'fortran_order': False, 'shape': (1,), }", eight)},
        {"zero item size", npy_with_header("{'descr': '<f0', 'fortran_order': False, 'shape': (1,), }", eight)},
        {"data shorter than the shape",
         npy_with_header("{'descr': '<f8', 'fortran_order': False, 'shape': (2,), }", eight)},
        // Found by fuzzing: a shape whose byte count wraps around size_t
        // gave an array holding fewer bytes than it claimed.
        {"byte count overflows",
         npy_with_header("{'descr': '<f8', 'fortran_order': False, 'shape': (2305843009213693952, 256), }", eight)},
        {"element count overflows",
         npy_with_header("{'descr': '|u1', 'fortran_order': False, 'shape': (4294967296, 4294967296, 2), }", eight)},
        {"dimension beyond size_t",
         npy_with_header("{'descr': '|u1', 'fortran_order': False, 'shape': (99999999999999999999999,), }", eight)},
        {"huge item size",
         npy_with_header("{'descr': '|V99999999999', 'fortran_order': False, 'shape': (256,), }", eight)},
    };
    for (const Case& c : cases) EXPECT_THROW(parse_npy(c.file), NpyError) << c.why;
}

TEST(Npz, StoredAndDeflatedMembersReadBackFromFileAndMemory) {
    TempDir dir;
    const std::map<std::string, NpyArray> arrays{{"trace", doubles({2, 2}, {1, 2, 3, 4})},
                                                 {"bytes", NpyArray::from_bytes(std::string(1000, 'z'))}};
    // Each way of packing is read through both the path and the in-memory reader, and all four
    // results must match the same source arrays.
    for (bool compress : {false, true}) {
        const fs::path p = dir.path / (compress ? "deflated.npz" : "stored.npz");
        write_npz(p, arrays, compress);
        for (const auto& read : {read_npz(p), read_npz_bytes(read_file(p))}) {
            ASSERT_EQ(read.size(), 2u) << compress;
            EXPECT_EQ(read.at("trace").shape, (std::vector<std::size_t>{2, 2}));
            EXPECT_EQ(read.at("trace").data, arrays.at("trace").data);
            EXPECT_EQ(read.at("bytes").data, std::string(1000, 'z'));
        }
    }
    EXPECT_THROW(read_npz(dir.path / "missing.npz"), NpyError);
    EXPECT_THROW(read_npz_bytes("PK\x03\x04 not really an archive"), NpyError);
}

TEST(Npz, DeclaredSizesAreNeverTrusted) {
    TempDir dir;
    const fs::path p = dir.path / "a.npz";
    // A run of one letter deflates to far less than 1024 bytes, so the refusal at that limit has
    // to come from the inflated size, not the archive's.
    write_npz(p, {{"mcu", NpyArray::from_bytes(std::string(4096, 'm'))}}, true);
    const std::string good = read_file(p);
    // Over the caller's limit: refused before anything is allocated.
    EXPECT_THROW(read_npz_bytes(good, 1024), NpyError);
    EXPECT_NO_THROW(read_npz_bytes(good, 8192));

    // Found by fuzzing: a member whose header claims about 4 GB. Patch the
    // uncompressed size in both the local and the central header.
    std::string lying = good;
    const std::uint32_t claimed = 0xF0000000u;
    for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
        const std::size_t at = lying.find(sig);
        ASSERT_NE(at, std::string::npos);
        // In a ZIP file the uncompressed size sits 22 bytes into the local header and 24 bytes
        // into the central one; the third signature byte tells them apart. With a single member,
        // the first match of each signature is the right header.
        const std::size_t field = at + (sig[2] == '\x03' ? 22 : 24);
        std::memcpy(lying.data() + field, &claimed, 4);
    }
    EXPECT_THROW(read_npz_bytes(lying), NpyError);
}

TEST(Npz, AWriteThatFailsSaysWhy) {
    TempDir dir;
    // Two ways to fail: a file in a folder that does not exist, and a path that is itself a
    // folder.
    for (const auto& path : {dir.path / "missing" / "x.npz", dir.path}) {
        try {
            write_npz(path, {{"a", doubles({1}, {1})}}, true);
            ADD_FAILURE() << "written: " << path;
        } catch (const NpyError& e) {
            const std::string what = e.what();
            const std::string prefix = "archive " + path.string() + ": ";
            ASSERT_NE(what.find(prefix), std::string::npos) << what;
            EXPECT_GT(what.size(), what.find(prefix) + prefix.size() + 3) << what;  // a reason follows
        }
    }
}

TEST(Npz, OnlyTheMembersAReaderUsesAreInflated) {
    // Members no reader uses, each far over the member limit once inflated
    // (zeros deflate to almost nothing): skipped, never inflated.
    std::map<std::string, NpyArray> arrays;
    for (const char* junk : {"junk1", "junk2"}) arrays[junk] = NpyArray::from_bytes(std::string(8 << 20, '\0'));
    arrays["time"] = doubles({2}, {1, 2});
    TempDir dir;
    write_npz(dir.path / "a.npz", arrays, true);
    const std::size_t limit = 1 << 20;
    EXPECT_THROW(read_npz(dir.path / "a.npz", limit), NpyError);  // everything read: the junk is too large
    // The first list names required members, the second optional ones: "maybe" is absent from the
    // archive and its absence is no error. The 8 MiB junk members would break the 1 MiB limit if
    // they were inflated.
    const NpzMembers time_only{{"time"}, {"maybe"}};
    const auto read = read_npz(dir.path / "a.npz", limit, &time_only);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("time").shape, std::vector<std::size_t>{2});
    // A required member that is not there: refused before anything is inflated.
    const NpzMembers needs_n{{"time", "n"}, {}};
    try {
        read_npz(dir.path / "a.npz", limit, &needs_n);
        ADD_FAILURE() << "accepted";
    } catch (const NpyError& e) {
        EXPECT_STREQ(e.what(), "the archive holds no \"n\"");
    }
}

// Files we write are read by numpy itself, the tool they are written for.
TEST(Npz, NumpyReadsWhatWeWrite) {
    TempDir dir;
    write_npz(dir.path / "x.npz", {{"a", doubles({2, 3}, {1, 2, 3, 4, 5, 6.5})}, {"b", NpyArray::from_bytes("xyz")}},
              true);
    {
        // The inner block closes the stream, which flushes the file before the interpreter opens
        // it.
        std::ofstream out(dir.path / "x.npy", std::ios::binary);
        out << write_npy(doubles({3}, {0.1, -2, 1e300}));
    }
    // The script is passed to the shell inside double quotes, so it must hold no double quote,
    // dollar sign or backquote itself. Element [1, 2] is the last value written, which also shows
    // that the rows are in C order.
    const std::string script =
        "import numpy as n, sys; d = sys.argv[1]; z = n.load(d + '/x.npz'); "
        "assert z['a'].shape == (2, 3) and z['a'][1, 2] == 6.5, z['a']; "
        "assert bytes(z['b']) == b'xyz'; "
        "v = n.load(d + '/x.npy'); assert list(v) == [0.1, -2, 1e300], v";
    // Debian's interpreter, which has Debian's numpy, whatever else is on the path.
    const std::string cmd = "/usr/bin/python3 -c \"" + script + "\" " + dir.path.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace zn
