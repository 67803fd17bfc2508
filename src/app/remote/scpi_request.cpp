/*
 * Turns a command's suffixes and parameters into checked values for the handlers. A reader that
 * fails queues the error itself and returns an empty result, so the handler only has to return.
 * The readers index the parameter list without a bounds check, so a handler must first make sure,
 * through params or the list's size, that the parameter is there. Channel numbers count from 1 in
 * commands and from 0 in the session, and are converted here.
 */
#include "app/remote/scpi_request.h"

#include "app/session.h"

#include <cmath>

namespace zn::app {

using scpi::Error;

bool Request::params(std::size_t min, std::size_t max) {
    const std::size_t n = command.params.size();
    if (n < min) {
        fail(Error::missing_parameter,
             command.header + " needs " + std::to_string(min) + " parameter" + (min == 1 ? "" : "s"));
        return false;
    }
    if (n > max) {
        fail(Error::parameter_not_allowed,
             max == 0
                 ? command.header + " takes no parameter"
                 : command.header + " takes at most " + std::to_string(max) + " parameter" + (max == 1 ? "" : "s"));
        return false;
    }
    return true;
}

std::optional<double> Request::number(std::size_t n, std::string_view unit, const NumberRange& range,
                                      std::string_view what) {
    const scpi::Param& p = param(n);
    if (p.kind != scpi::ParamKind::text) {
        fail(Error::data_type, std::string(what) + " is a number");
        return std::nullopt;
    }
    const scpi::Number v = scpi::read_number(p.value, unit);
    if (v.error != Error::none) {
        fail(v.error, v.detail);
        return std::nullopt;
    }
    // A keyword for the minimum, maximum or default works only if the handler supplied that value.
    // The measurement id is read with an empty range, so there all three are refused.
    const auto limit = [&](const std::optional<double>& value, const char* word) -> std::optional<double> {
        if (!value) fail(Error::illegal_parameter, std::string(what) + " has no " + word);
        return value;
    };
    switch (v.special) {
        case scpi::Special::minimum:
            return limit(range.min, "minimum");
        case scpi::Special::maximum:
            return limit(range.max, "maximum");
        case scpi::Special::fallback:
            return limit(range.fallback, "default");
        case scpi::Special::none:
            break;
    }
    // Comes before the range test because NaN compares false with both bounds and would pass it.
    if (!std::isfinite(v.value)) {
        fail(Error::out_of_range, std::string(what) + " must be a finite number");
        return std::nullopt;
    }
    if ((range.min && v.value < *range.min) || (range.max && v.value > *range.max)) {
        // A bound the handler left out is shown as an infinity, so a one-sided range needs no text
        // of its own.
        std::string bounds = std::string(what) + " lies between " + scpi::number_text(range.min.value_or(-HUGE_VAL)) +
            " and " + scpi::number_text(range.max.value_or(HUGE_VAL));
        if (!unit.empty()) bounds += " " + std::string(unit);
        fail(Error::out_of_range, bounds);
        return std::nullopt;
    }
    return v.value;
}

// Only a plain text parameter is tried, so a quoted "ON" is refused.
std::optional<bool> Request::boolean(std::size_t n) {
    const scpi::Param& p = param(n);
    const std::optional<bool> b = p.kind == scpi::ParamKind::text ? scpi::read_bool(p.value) : std::nullopt;
    if (!b) fail(Error::data_type, "expected ON, OFF, 1 or 0");
    return b;
}

// Returns the position of the first keyword that matches: with VECTor and DENSity, a match on the
// second gives 1. The names gathered on the way serve only the error text.
std::optional<std::size_t> Request::choice(std::size_t n, std::initializer_list<std::string_view> keywords) {
    const scpi::Param& p = param(n);
    std::size_t k = 0;
    std::string names;
    for (std::string_view word : keywords) {
        if (p.kind == scpi::ParamKind::text && scpi::keyword_matches(word, p.value)) return k;
        names += (k ? "|" : "") + std::string(word);
        ++k;
    }
    fail(Error::illegal_parameter, "expected " + names);
    return std::nullopt;
}

// The pointer leads into the command's own parameter, so text needed after the command must be
// copied.
const std::string* Request::text(std::size_t n) {
    const scpi::Param& p = param(n);
    if (p.kind == scpi::ParamKind::text) {
        fail(Error::data_type, "expected a quoted string or a block");
        return nullptr;
    }
    return &p.value;
}

std::optional<int> Request::instrument_channel(std::size_t n) {
    const long k = suffix(n);
    // Without an api the count is 0, so every channel number is refused.
    const int count = s.api ? s.api->CHANNELS : 0;
    if (k < 1 || k > count) {
        fail(Error::header_suffix,
             "there is no channel " + std::to_string(k) + " (the instrument has " + std::to_string(count) + ")");
        return std::nullopt;
    }
    return static_cast<int>(k - 1);
}

namespace {

// Ties each source keyword to the kind of channel it names; source tries them in table order.
struct SourceWord {
    std::string_view keyword;
    enum Kind { instrument, math, reference } kind;
};
constexpr SourceWord SOURCE_WORDS[] = {
    {"CHANnel", SourceWord::instrument}, {"MATH", SourceWord::math}, {"REFerence", SourceWord::reference}};

}  // namespace

// Splits the parameter into a word and a number. The word picks the kind of channel, and the
// number is then checked against the instrument's channel count or the session's math and
// reference channels.
std::optional<int> Request::source(std::size_t n) {
    const scpi::Param& p = param(n);
    const scpi::Mnemonic m = scpi::split_mnemonic(p.value);
    for (const SourceWord& w : SOURCE_WORDS) {
        if (p.kind != scpi::ParamKind::text || !scpi::keyword_matches(w.keyword, m.name)) continue;
        // A word without a number means the first channel, so CHAN reads as CHAN1.
        const long k = m.suffix.value_or(1);
        if (w.kind == SourceWord::instrument) {
            const int count = s.api ? s.api->CHANNELS : 0;
            if (k >= 1 && k <= count) return static_cast<int>(k - 1);
            fail(Error::illegal_parameter, "there is no channel " + std::to_string(k));
            return std::nullopt;
        }
        const bool letter = k >= 1 && k <= N_CH - N_HW_CH;  // A to Z
        // MATH2 gives index N_HW_CH + 1. A number out of range gives -1, which is never looked up.
        const int index = letter ? static_cast<int>(N_HW_CH - 1 + k) : -1;
        const ChannelModel* c = letter ? s.channels.get(index) : nullptr;
        // The slot must hold the kind that was asked for: if index N_HW_CH is a reference, REF1
        // finds it while MATH1 is reported as not defined.
        if (c && c->math == (w.kind == SourceWord::math)) return index;
        fail(Error::illegal_parameter,
             std::string(w.kind == SourceWord::math ? "MATH" : "REF") + std::to_string(k) + " is not defined");
        return std::nullopt;
    }
    fail(Error::illegal_parameter, "expected CHANnel<n>, MATH<n> or REFerence<n>");
    return std::nullopt;
}

// The reverse of Request::source: index 0 gives CHAN1, and at N_HW_CH the count starts again at 1,
// with MATH or REF chosen by the channel's math flag.
std::string source_name(const Session& s, int index) {
    if (index < N_HW_CH) return "CHAN" + std::to_string(index + 1);
    const ChannelModel* c = s.channels.get(index);
    return std::string(c && c->math ? "MATH" : "REF") + std::to_string(index - N_HW_CH + 1);
}

}  // namespace zn::app
