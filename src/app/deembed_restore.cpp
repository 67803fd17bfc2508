#include "app/deembed_restore.h"

#include "app/session.h"
#include "core/deembed.h"
#include "core/log.h"
#include "core/touchstone.h"
#include "core/unit_text.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace zn::app {

S21Table touchstone_s21(const std::string& path) {
    TwoPort file = load_s2p(path, [](std::string_view line) { log_line(line); });
    return without_linear_phase({std::move(file.freq_ghz), std::move(file.s21)});
}

LengthUnit chain_length_unit(const std::string& text) { return length_unit_in(text).value_or(LengthUnit{"ft", 1}); }

std::optional<double> chain_length_feet(const std::string& text) {
    // An SI prefix letter is part of the unit's name here ("mm", "m"): the
    // number as typed, in the unit the text names.
    const std::optional<UnitText> split = split_unit_text(text, std::nullopt);
    if (!split) return std::nullopt;
    return split->base * chain_length_unit(text).feet;
}

std::optional<double> chain_loss_db(const std::string& text) {
    const std::optional<UnitText> split = split_unit_text(text, std::nullopt);
    if (!split) return std::nullopt;
    return split->base * split->multiplier;
}

double default_loss_db(ChainCategory category) { return category == ChainCategory::Coax ? 0 : 6; }

ChainLink chain_link(const ChainEntryRecord& entry) {
    ChainLink out;
    out.loss_db = std::max(chain_loss_db(entry.loss_text).value_or(default_loss_db(entry.category)), 0.0);
    if (entry.category == ChainCategory::Coax) {
        out.cable = find_cable(entry.cable);
        out.length_ft = std::max(chain_length_feet(entry.length_text).value_or(DEFAULT_LENGTH_FT), 0.0);
    }
    return out;
}

std::optional<std::string> unknown_cable(const DeembedRecord& record) {
    for (const ChainEntryRecord& e : record.chain)
        if (!find_cable(e.cable)) return e.cable;
    return std::nullopt;
}

void install_deembedding(int channel, DeembedMethod method, const std::optional<S21Table>& s21) {
    ChannelDeembedding& d = session().deembedding[channel];
    d.record.method = method;
    if (method == DeembedMethod::None)
        d.processor = nullptr;
    else
        d.processor = [](int idx) { return session().deembedder(idx); };
    d.s21 = s21;
    if (ChannelModel* model = session().channels.get(channel))
        model->set(&ChannelSettings::deembedded, method != DeembedMethod::None && s21.has_value());
    session().trace_source_changed();
}

namespace {

// The S21 of the record's chosen method; nullopt with `problem` set when its
// file cannot be read.
std::optional<S21Table> record_s21(const DeembedRecord& record, std::string& problem) {
    switch (record.method) {
        case DeembedMethod::None:
            return std::nullopt;
        case DeembedMethod::Vna:
            if (!record.filename) return std::nullopt;
            try {
                return touchstone_s21(*record.filename);
            } catch (const std::exception& e) {
                log_error("[ERROR] " + *record.filename + ": " + e.what());
                const std::string name = std::filesystem::path(*record.filename).filename().string();
                problem = "Error reading file " + name + "! De-embedding is off.";
                return std::nullopt;
            }
        case DeembedMethod::Construct: {
            std::vector<ChainLink> links;
            for (const ChainEntryRecord& e : record.chain) links.push_back(chain_link(e));
            return chain_s21(links);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> restore_deembedding(const std::map<int, DeembedRecord>& records) {
    std::vector<std::string> problems;
    for (const auto& [channel, saved] : records) {
        const std::string which = "Channel " + std::to_string(channel + 1);
        if (const auto cable = unknown_cable(saved)) {
            // Left as it was before the document: nothing half-applied.
            problems.push_back(which + ": unknown cable type \"" + *cable + "\"; de-embedding not restored.");
            continue;
        }
        session().deembedding[channel].record = saved;
        std::string problem;
        const std::optional<S21Table> s21 = record_s21(saved, problem);
        if (!problem.empty()) {
            // The file the user chose is gone or unreadable: the channel is
            // shown as measured rather than with its ends filled in, and the
            // record keeps the file for the next attempt.
            install_deembedding(channel, DeembedMethod::None, std::nullopt);
            session().deembedding[channel].record.method = saved.method;
            problems.push_back(which + ": " + problem);
            continue;
        }
        install_deembedding(channel, saved.method, s21);
        // Restored as saved, but the user hears why the trace may be gone.
        if (const std::string warning = s21 ? deembed_gain_warning(*s21) : ""; !warning.empty())
            problems.push_back(which + ": " + warning);
    }
    return problems;
}

}  // namespace zn::app
