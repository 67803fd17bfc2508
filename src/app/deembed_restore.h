#pragma once
// Puts a hardware channel's de-embedding in force from its record alone: the
// S21 the record stands for (its Touchstone file read again, or its
// equipment chain computed from the texts the user typed) and the
// post-processor. No window is needed, so a settings document applies the
// same way in the main window and in a headless capture; the dialog uses the
// same pieces.

#include "app/model/deembed_record.h"
#include "core/equipment_chain.h"
#include "core/s21.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zn::app {

// The S21 of a two-port Touchstone file with the measured path's delay taken
// out. Throws when the file cannot be read or is malformed.
S21Table touchstone_s21(const std::string& path);

// A chain entry's length text in feet ("3 m", "10ft"; feet when no unit is
// named) and its loss text in dB; nullopt for text that is not a number.
// Negative values are clamped to 0 by the callers, as the fields do.
LengthUnit chain_length_unit(const std::string& text);
std::optional<double> chain_length_feet(const std::string& text);
std::optional<double> chain_loss_db(const std::string& text);

// Field defaults, kept where a saved text cannot be read.
inline constexpr double DEFAULT_LENGTH_FT = 10;
double default_loss_db(ChainCategory category);

// What one saved entry contributes to its chain's S21.
ChainLink chain_link(const ChainEntryRecord& entry);

// The first cable type a record names that is not in the catalogue.
std::optional<std::string> unknown_cable(const DeembedRecord& record);

// Sets the channel's method, S21 and post-processor in the session.
void install_deembedding(int channel, DeembedMethod method, const std::optional<S21Table>& s21);

// Installs every record. A channel whose record names an unknown cable type
// is left as it was; one whose Touchstone file cannot be read keeps its
// record (for the next attempt) but is shown as measured. The returned lines
// say which and why.
std::vector<std::string> restore_deembedding(const std::map<int, DeembedRecord>& records);

}  // namespace zn::app
