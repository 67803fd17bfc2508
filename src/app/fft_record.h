#pragma once
// A channel's record for the spectrum: what the FFT window and the remote
// :FFT:DATA? transform. Instrument channels span the 12 divisions (the last
// point, which starts the next period, left out), with their measured
// points marked; math and reference channels their data as it is.

#include "core/fft_analysis.h"

#include <optional>

namespace zn::app {

class Session;

// Nothing while there is no engine to read an instrument channel from.
std::optional<fft::Record> fft_record(const Session& s, int channel);

// Why a record gives no spectrum, as the FFT window says it.
const char* spectrum_problem_text(fft::SpectrumProblem problem);

}  // namespace zn::app
