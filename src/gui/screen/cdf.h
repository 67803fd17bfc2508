#pragma once
// The density renderer: channels not in vector mode drawn as probability
// density over time and voltage, from the repaint's update record (its first
// two passes) or the references' held records (the third).

#include "backend/api.h"
#include "gui/screen/gl_resources.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zn::gui {

class Screen;
struct ChannelFrame;

inline constexpr int DENSITY_ROWS = 1 + 4 * backend::VT_QUERIES;  // 1025

// Packs `n` queries (voltages and CDF values, unattenuated) of one time point
// into component `slot` of column `x` of a `width`-column block of texels
// (RGBA, rows of `width` texels). The block holds row 0 and four runs of
// `per_block` rows (CDF high, CDF low, voltage high, voltage low); with
// per_block = VT_QUERIES it is the texture's own layout of DENSITY_ROWS rows.
void encode_density(std::vector<unsigned char>& texels, int width, int x, int slot, int n, const double* v,
                    const double* cdf, int per_block = backend::VT_QUERIES);

class CDF {
public:
    explicit CDF(Screen& screen) : _screen(screen) {}
    // instrument0: the columns measured since the last repaint, or nothing;
    // instrument1: the most recent record (rows 4-7 drawn); pseudo: pseudo channels.
    std::optional<backend::UpdateRecord> pre_update(DensityPass pass);
    // The pseudo channels the pseudo pass shows (at most four).
    std::vector<const ChannelFrame*> pseudo_slots() const;
    bool has_pseudo() const { return !pseudo_slots().empty(); }
    void paintGL();

    std::optional<backend::UpdateRecord> _last_data;
    // Texels uploaded by the last pass (columns), for inspection.
    int _last_upload_columns = 0;

private:
    std::array<const ChannelFrame*, 4> slots_of(DensityPass pass) const;
    void set_common_uniforms(const std::array<const ChannelFrame*, 4>& chosen);
    // Uploads a block encoded with `per_block` rows per run into its texture rows.
    void upload(Tex texture, int start, int width, int per_block, const std::vector<unsigned char>& texels);

    Screen& _screen;
    bool _fresh = false;  // pass 0 of this repaint brought a new record
    bool _any_visible = false;
};

}  // namespace zn::gui
