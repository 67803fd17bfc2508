#pragma once
// The published NPY array format and NPZ archives (a zip of NPY members).

#include <cstddef>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

class NpyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NpyArray {
    std::string descr = "<f8";  // numpy type string, e.g. "<f8", "|u1"
    bool fortran_order = false;
    std::vector<std::size_t> shape;
    std::string data;  // raw element bytes in the file's order

    // Number of elements; NpyError when the shape's product does not fit.
    std::size_t count() const;
    // Bytes per element from the type string (1 to 64); NpyError otherwise.
    std::size_t item_size() const;
    // count() * item_size(), checked the same way.
    std::size_t byte_size() const;

    static NpyArray from_bytes(std::string bytes);
};

NpyArray parse_npy(std::string_view file);
std::string write_npy(const NpyArray& array);

// The most any one member of an archive may hold, unless the caller asks
// for less: eight channels of 3072 x 1024 doubles with room to spare.
inline constexpr std::size_t NPZ_MEMBER_LIMIT = std::size_t{1} << 30;

// The members a reader uses (names without ".npy"): the others are skipped
// without being inflated, and an archive that lacks a required one is
// refused before anything is.
struct NpzMembers {
    std::vector<std::string> required, optional;
};

// Members by name without the ".npy" suffix. Stored and deflated members.
// A member's declared size is never trusted: one declaring or holding more
// than `member_limit` bytes, or more than its compressed data can expand
// to, is refused with NpyError. Without `members`, every member is read.
std::map<std::string, NpyArray> read_npz(const std::filesystem::path& path, std::size_t member_limit = NPZ_MEMBER_LIMIT,
                                         const NpzMembers* members = nullptr);
// The same for an archive held in memory.
std::map<std::string, NpyArray> read_npz_bytes(std::string_view archive, std::size_t member_limit = NPZ_MEMBER_LIMIT,
                                               const NpzMembers* members = nullptr);
void write_npz(const std::filesystem::path& path, const std::map<std::string, NpyArray>& arrays, bool compress = false);

}  // namespace zn
