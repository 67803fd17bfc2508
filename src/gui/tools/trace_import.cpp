/*
 * Reads a trace file completely, turns it into ChannelData entries and hands these to the sidebar
 * as reference channels. The extension picks the reader: .npz holds raw CDFs, while .csv and .npy
 * end up in the same kind of table, with one time axis and several value columns. The helpers
 * report trouble by throwing, and import_traces turns that into the returned text; nothing is
 * added until the file has been read and the free places counted.
 */
#include "gui/tools/trace_import.h"

#include "core/channel_data.h"
#include "core/trace_files.h"
#include "gui/global_state.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace zn::gui {

namespace {

std::string read_limited(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload is used because import_traces catches TraceFileError and NpyError,
    // not the filesystem_error that the other overload throws.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw TraceFileError("it cannot be read (" + ec.message() + ")");
    if (size > TRACE_FILE_LIMIT) throw TraceFileError("it is larger than 1 GiB");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TraceFileError("it cannot be opened");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The channels a file holds, each ready to add.
std::vector<ChannelData> channels_in(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    std::vector<ChannelData> out;
    if (ext == ".npz") {
        const RawCdf cdf = raw_cdf(read_npz(path, NPZ_MEMBER_LIMIT, &RAW_CDF_MEMBERS));
        // The arrays hold the channels one after another: T entries of n per channel, and T x S of
        // vs and ys. With T = 1000 and S = 50, channel k = 1 takes n from 1000 up to 2000, and vs
        // and ys from 50000 up to 100000.
        const std::size_t T = cdf.time.size(), S = cdf.queries;
        for (std::size_t k = 0; k < cdf.channels; ++k) {
            auto multi = std::make_shared<MultiValuedData>();
            multi->columns = S;
            multi->n.assign(cdf.n.begin() + long(k * T), cdf.n.begin() + long((k + 1) * T));
            multi->v.assign(cdf.vs.begin() + long(k * T * S), cdf.vs.begin() + long((k + 1) * T * S));
            multi->cdf.assign(cdf.ys.begin() + long(k * T * S), cdf.ys.begin() + long((k + 1) * T * S));
            // The plain values stay empty; the non-null multi is what marks this kind of channel
            // for import_traces.
            out.push_back({cdf.time, {}, std::move(multi)});
        }
        return out;
    }
    TraceTable table;
    if (ext == ".csv")
        table = parse_trace_csv(read_limited(path));
    else if (ext == ".npy")
        table = trace_table(parse_npy(read_limited(path)));
    else
        throw TraceFileError("it is neither a .csv, .npy nor .npz file");
    for (auto& column : table.columns) out.push_back({table.time, std::move(column), nullptr});
    return out;
}

}  // namespace

std::string import_traces(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::vector<ChannelData> found;
    try {
        found = channels_in(path);
    } catch (const TraceFileError& e) {
        return "Could not import " + name + ": " + e.what();
    } catch (const NpyError& e) {
        return "Could not import " + name + ": " + e.what();
    }
    if (!gui.sidebar) return "Could not import " + name + ": no window to show it in";
    // All or nothing: with 3 channels found and 2 places free, none is added.
    const std::size_t free = gui.channels.free_pseudo_count();
    if (found.size() > free)
        return "Could not import " + name + ": it holds " + std::to_string(found.size()) + " channels, and " +
            std::to_string(free) + " more reference channels fit.";
    // Several references from one file are told apart: "run (1)", "run (2)".
    const QString stem = QString::fromStdString(path.stem().string());
    for (std::size_t k = 0; k < found.size(); ++k) {
        // Has to be read before the call below moves found[k] away.
        const bool multi = found[k].multi != nullptr;
        const QString label = found.size() == 1 ? stem : stem + " (" + QString::number(k + 1) + ")";
        gui.sidebar->content->add_pseudo_channel(std::move(found[k]), std::nullopt, multi, label);
    }
    return {};
}

}  // namespace zn::gui
