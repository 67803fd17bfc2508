#pragma once
// Trace and raw CDF files (CSV, NPY, NPZ) read back as reference channels.

#include <filesystem>
#include <string>

namespace zn::gui {

// Reads and checks the whole file, then adds one reference channel per value
// column (CSV, NPY) or per channel of a raw CDF archive (NPZ), labelled with
// the file's name without its extension. Returns what is wrong, naming the
// file, when it adds nothing; an empty text when the channels were added.
std::string import_traces(const std::filesystem::path& path);

}  // namespace zn::gui
