/*
 * Adds up the dB coefficients of a chain's links and turns the sums into one complex S21 value per
 * tabulated frequency.
 */
#include "core/equipment_chain.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace zn {

const Cable* find_cable(std::string_view name) {
    for (const Cable& c : CABLE_TYPES)
        if (c.name == name) return &c;
    return nullptr;
}

std::optional<LengthUnit> length_unit_in(std::string_view text) {
    // "mm" and "cm" stand before "m" in the table, as "m" occurs in both and would match first.
    for (const LengthUnit& u : LENGTH_UNITS)
        if (text.find(u.name) != std::string_view::npos) return u;
    return std::nullopt;
}

S21Table chain_s21(std::span<const ChainLink> chain) {
    double a0 = 0, a1 = 0, a2 = 0;
    for (const ChainLink& link : chain) {
        a0 += link.loss_db;
        if (link.cable) {
            a1 += link.cable->k1 * link.length_ft / 100;
            a2 += link.cable->k2 * link.length_ft / 100;
        }
    }
    const double ln10 = std::numbers::ln10;
    S21Table table;
    for (double f : CHAIN_FREQUENCIES) {
        // 1000 * f is in MHz. The root has equal real and imaginary parts, so the exponential
        // below brings loss and phase lag together.
        const std::complex<double> root = std::sqrt(std::complex<double>(0, 1000 * f));
        const std::complex<double> skin = std::exp(-(a1 / 20) * ln10 * root);
        const double flat = std::pow(10.0, -a0 / 20);
        const double dielectric = std::pow(10.0, -(a2 / 20) * 1000 * f);
        table.freq_ghz.push_back(f);
        table.values.push_back(flat * skin * dielectric);
    }
    return table;
}

}  // namespace zn
