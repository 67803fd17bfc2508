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

    std::size_t count() const;
    std::size_t item_size() const;

    static NpyArray from_bytes(std::string bytes);
};

NpyArray parse_npy(std::string_view file);
std::string write_npy(const NpyArray& array);

// Members by name without the ".npy" suffix. Stored and deflated members.
std::map<std::string, NpyArray> read_npz(const std::filesystem::path& path);
void write_npz(const std::filesystem::path& path, const std::map<std::string, NpyArray>& arrays, bool compress = false);

}  // namespace zn
