#pragma once
// The density renderer: channels not in vector mode drawn as probability
// density over time and voltage, from the repaint's update record (its first
// two passes) or the references' held records (the third). Each pass keeps
// its densities in a float target and recomputes only the columns that
// changed; colouring them runs at every repaint. With fewer texture columns
// than plot pixels across, the target holds one texel per texture column (all
// the pixels showing a column share its densities); otherwise one per pixel.

#include "backend/api.h"
#include "gui/screen/gl_resources.h"

#include <QOpenGLFramebufferObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zn::gui {

class Screen;
struct ChannelFrame;
struct FrameSnapshot;

inline constexpr int DENSITY_ROWS = 1 + 4 * backend::VT_QUERIES;  // 1025

// Packs `n` queries (voltages and CDF values, unattenuated) of one time point
// into component `slot` of column `x` of a `width`-column block of texels
// (RGBA, rows of `width` texels). The block holds row 0 and four runs of
// `per_block` rows (CDF high, CDF low, voltage high, voltage low); with
// per_block = VT_QUERIES it is the texture's own layout of DENSITY_ROWS rows.
void encode_density(std::vector<unsigned char>& texels, int width, int x, int slot, int n, const double* v,
                    const double* cdf, int per_block = backend::VT_QUERIES);

// The column range of a pass's density that a repaint must recompute.
struct DirtyColumns {
    int first = 0, end = 0;  // [first, end) of the texture's columns
    bool all = false;
};

// Which device pixels show texture columns [first, end) of an axis of
// `length` points drawn from x0 to x1 (device pixels): a range of pixel
// columns [lo, hi), a pixel wider on each side, clipped to [0, width).
std::pair<int, int> pixel_span(int first, int end, int length, double x0, double x1, int width);

class CDF {
public:
    explicit CDF(Screen& screen);
    ~CDF();
    // Encodes and uploads what changed for a pass and works out what it
    // shows. instrument0: the frame's new columns (returned); instrument1:
    // the most recent record (rows 4-7); pseudo: pseudo channels.
    std::optional<backend::UpdateRecord> pre_update(DensityPass pass);
    // The pseudo channels the pseudo pass shows (at most four).
    std::vector<const ChannelFrame*> pseudo_slots() const;
    bool has_pseudo() const { return !pseudo_slots().empty(); }
    // Recomputes the pass's changed density columns into its float target
    // (all of them when the view changed), then colours the whole plot.
    void paintGL();
    // Forgets every kept density (the next repaint recomputes them all).
    void invalidate();
    void release_gl();

    std::optional<backend::UpdateRecord> _last_data;
    // Texels uploaded by the last pass (columns), for inspection.
    int _last_upload_columns = 0;
    // Target columns (pixels or texture columns) the last pass recomputed, for inspection.
    int _last_recomputed_pixels = 0;
    // Whether the first pass keeps one texel per texture column, for inspection.
    bool keeps_columns() const { return _passes[0].kept && _passes[0].kept->by_column; }

private:
    // What a kept density depends on besides its texture: a change means
    // recomputing every column.
    struct View {
        int width = 0, height = 0, length = 0;
        bool by_column = false;  // one target texel per texture column, not per pixel
        std::array<float, 4> low{}, high{}, visible{};
        int target_width() const { return by_column ? length : width; }
        bool operator==(const View&) const = default;
    };
    struct Pass {
        std::array<float, 4> scale{1, 1, 1, 1}, low{}, high{}, visible{}, grading{};
        std::array<std::array<float, 3>, 4> colors{};
        DirtyColumns dirty;
        // Per texture column and slot the first and last query voltage as
        // uploaded (unattenuated V): outside them a column has no density.
        std::vector<std::array<std::pair<float, float>, 4>> extent =
            std::vector<std::array<std::pair<float, float>, 4>>(backend::H_RESOLUTION);
        std::optional<View> kept;  // what the target holds, if anything
        std::unique_ptr<QOpenGLFramebufferObject> target;
        std::vector<const void*> pseudo_records;  // the references' records last uploaded
    };

    std::array<const ChannelFrame*, 4> slots_of(DensityPass pass) const;
    void choose(Pass& p, const std::array<const ChannelFrame*, 4>& chosen);
    void upload_record(Tex texture, int pass, const backend::UpdateRecord& record);
    void upload_pseudo(Tex texture, Pass& p, const std::array<const ChannelFrame*, 4>& chosen);
    // Uploads a block encoded with `per_block` rows per run into its texture rows.
    void upload(Tex texture, int start, int width, int per_block, const std::vector<unsigned char>& texels);
    void recompute(Pass& p, DensityPass pass, const View& view);
    void colour(const Pass& p);
    // Where the plot's left and right edges lie in the target's pixels.
    static std::pair<double, double> plot_columns(const FrameSnapshot& f, const View& view);
    // The texture columns that target columns [span.first, span.second) show.
    static std::pair<int, int> shown_columns(const FrameSnapshot& f, const View& view, std::pair<int, int> span);
    // The target rows where texture columns [columns.first, columns.second)
    // can hold a density of a shown slot.
    static std::pair<int, int> density_rows(const Pass& p, const FrameSnapshot& f, const View& view,
                                            std::pair<int, int> columns);

    Screen& _screen;
    std::array<Pass, 3> _passes;
    DensityPass _current = DensityPass::instrument0;
    bool _fresh = false;  // pass 0 of this repaint brought a new record
    bool _any_visible = false;
};

}  // namespace zn::gui
