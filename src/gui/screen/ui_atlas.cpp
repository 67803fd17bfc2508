// The display's text atlas: axis labels, markers, tags, notices and the
// channels' label blocks, painted into one RGBA texture where
// atlas_layout says.
#include "gui/screen/screen.h"
#include "gui/vertical_units.h"

#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/atlas_layout.h"
#include "gui/util.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// Composites a colour through a coverage image: colour x c + below x (1 - c).
void paste(QImage& atlas, const QImage& coverage, int left, int top, const QColor& color) {
    // `coverage` holds one byte per pixel and the atlas four, in the order red, green, blue,
    // alpha, so index k picks the same channel in `rgba` and in a destination pixel.
    const float rgba[4] = {static_cast<float>(color.red()), static_cast<float>(color.green()),
                           static_cast<float>(color.blue()), static_cast<float>(color.alpha())};
    for (int y = 0; y < coverage.height(); ++y) {
        const int ay = top + y;
        // Rows and columns beyond the atlas are skipped one by one, so a label placed partly
        // outside, even at a negative position, is cut off and does not write outside the image.
        if (ay < 0 || ay >= atlas.height()) continue;
        const uchar* src = coverage.constScanLine(y);
        uchar* dst = atlas.scanLine(ay);
        for (int x = 0; x < coverage.width(); ++x) {
            const int ax = left + x;
            if (ax < 0 || ax >= atlas.width() || src[x] == 0) continue;
            const float c = src[x] / 255.0f;
            // Alpha is blended like the colours. Over a transparent pixel, a red of 240 at
            // coverage 128 becomes 120 and an opaque alpha becomes 128, so the stored colour is
            // already scaled by its coverage.
            for (int k = 0; k < 4; ++k)
                dst[4 * ax + k] = static_cast<uchar>(std::lround(rgba[k] * c + dst[4 * ax + k] * (1 - c)));
        }
    }
}

// Without antialiasing a pixel is either filled or left alone, which gives the markers hard edges.
// The painter ends with the function, so a later paste() can write to the image's bytes directly.
void fill_polygon(QImage& atlas, const QPolygonF& polygon, const QColor& color) {
    QPainter p(&atlas);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(polygon);
}

// A column of labels rendered at one common size: the usual one, or smaller
// so the widest fits `room` logical pixels.
std::vector<QImage> fitted_labels(const QStringList& texts, double room, double S) {
    // `room` is in logical pixels while the images are in device pixels, hence the factor S in the
    // comparisons. An empty list has a widest of 0 and comes back empty.
    std::vector<QImage> images;
    int widest = 0;
    for (const QString& t : texts) {
        images.push_back(render_text(t, S, atlas::LABEL_PX));
        widest = std::max(widest, images.back().width());
    }
    if (widest <= room * S) return images;
    // Half-pixel sizes keep the text cache small. Glyph widths do not scale
    // exactly with the size: step down until the widest fits.
    for (double px = std::floor(2 * atlas::LABEL_PX * room * S / widest) / 2;; px -= 0.5) {
        // The first try scales the usual size by room over width and rounds down to a half: a
        // widest label of 100 pixels in 80 pixels of room starts at 80% of LABEL_PX. The clamp
        // also ends the loop, because px then equals MIN_LABEL_PX exactly and the labels are
        // returned even if they are still too wide.
        px = std::max(px, atlas::MIN_LABEL_PX);
        images.clear();
        widest = 0;
        for (const QString& t : texts) {
            images.push_back(render_text(t, S, px));
            widest = std::max(widest, images.back().width());
        }
        if (widest <= room * S || px == atlas::MIN_LABEL_PX) return images;
    }
}

// The text, or as much of its start as fits `room` pixels followed by "…".
QImage elided_text(const QString& text, double room, double S, double size, const std::string& style) {
    // Unlike in fitted_labels(), `room` is in device pixels here, so callers multiply by S
    // themselves.
    QImage whole = render_text(text, S, size, style);
    if (whole.width() <= room) return whole;
    // The longest start that fits, by bisection: widths grow with length.
    int fits = 0, too_long = static_cast<int>(text.size());
    // The loop narrows the gap between a length that fits and one that does not. The full length
    // starts as too long because the text was too wide even without the ellipsis. With 10 letters
    // it tries 5, then 2 or 7, and stops when the two lengths are neighbours; if no start fits,
    // `fits` stays 0 and the ellipsis stands alone.
    while (too_long - fits > 1) {
        const int mid = (fits + too_long) / 2;
        if (render_text(text.left(mid) + QChar(0x2026), S, size, style).width() <= room)
            fits = mid;
        else
            too_long = mid;
    }
    return render_text(text.left(fits) + QChar(0x2026), S, size, style);
}

}  // namespace

// Gives the text of a notice, one entry per line. paint_atlas() has room for two lines, so a third
// would not be painted.
QStringList Screen::notice_lines(Notice notice, const std::optional<TimeTransform>& units) {
    switch (notice) {
        case Notice::none:
            return {};
        case Notice::sampler_ended:
            return {"Acquisition stopped: sampler process ended"};
        case Notice::sampler_stalled:
            return {"Acquisition stalled:", "sampler process not responding"};
        case Notice::nothing_to_measure: {
            // Without an instrument connection the fallbacks apply: 11 ns as the earliest delay
            // and 50 ns of holdoff, which gives a range of 11 to 25 ns after the 25 ns margin is
            // taken off. That margin is the one paint_atlas() uses for its holdoff notice.
            const double earliest = gui.api ? gui.api->cache.get(backend::cell::EARLIEST_DELAY) * 1e-9 : 11e-9;
            const double holdoff = gui.api ? gui.api->cache.get(backend::cell::TRIGGER_HOLDOFF) : 5e-8;
            return {"No point of this time axis can be measured:",
                    "usable delays lie between " + format_time(earliest, units) + " and " +
                        format_time(holdoff - 25e-9, units)};
        }
    }
    return {};
}

// Picks one notice by priority: trouble with the sampler hides the message about the time axis.
// That message needs a running acquisition and a time span above zero, so a stopped display does
// not show it.
Screen::Notice Screen::current_notice() const {
    if (!gui.api || !gui.api->cache) return Notice::none;
    switch (gui.api->health()) {
        case backend::SamplerHealth::ended:
            return Notice::sampler_ended;
        case backend::SamplerHealth::stalled:
            return Notice::sampler_stalled;
        default:
            break;
    }
    if (!gui.api->is_stopped() && gui.api->T() > 0 && !gui.api->axis_measurable()) return Notice::nothing_to_measure;
    return Notice::none;
}

namespace {
QColor label_color(bool light) { return light ? QColor(10, 10, 20) : QColor(240, 240, 240); }
}  // namespace

// Repaints the atlas from the current snapshot and takes over the results. A label width of 0
// means that no channel was focused; the previous width is then kept and no new axis layout is
// requested.
void Screen::_update_ui_texture() {
    Atlas built = paint_atlas(_snap, _notice, ui_tex_size, dpr);
    // The time labels' spacing depends on their widths.
    if (built.time_label_w > 0 && built.time_label_w != _time_label_w) {
        _time_label_w = built.time_label_w;
        _update_axis_req = true;
    }
    _label_widths = built.label_widths;
    // The image is kept even when the texture does not exist yet. The upload passes bare bytes
    // without a size, so the image must have the texture's dimensions; both go by ui_tex_size.
    _atlas = std::move(built.image);
    if (_textures[static_cast<std::size_t>(Tex::ui)])
        texture(Tex::ui).setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, _atlas.constBits());
}

// Paints from its arguments into a local result. `_atlas` here, and `_time_label_w` further down,
// are references into that result which hide the members of the same name. `size` is in device
// pixels while the atlas slots are in logical ones, so positions are multiplied by S. Shapes are
// filled before their letters are pasted, or they would cover them.
Screen::Atlas Screen::paint_atlas(const FrameSnapshot& f, Notice notice, QSize size, double S) {
    Atlas out;
    QImage& _atlas = out.image;
    _atlas = QImage(size, QImage::Format_RGBA8888);
    _atlas.fill(Qt::transparent);
    const ChannelFrame* focused = f.focused_channel();
    const double hs = f.hdiv_s, hp = f.hpos;
    const QColor letter = f.light ? QColor(255, 255, 255) : QColor(0, 0, 0);

    if (focused) {
        // A pseudo channel has no shift of its own here, so its time labels keep the neutral
        // colour chosen below.
        const double shift = focused->pseudo ? 0 : focused->s.shift;
        const QColor fc(QString::fromStdString(focused->color));
        QStringList volts;
        std::vector<double> time_values, volt_values;
        const double s = focused->s.scale, o = focused->s.offset;
        // Twelve divisions have thirteen lines, with i = 6 in the centre. At position 0 and 1 ns
        // per division the unshifted times run from -6 to 6 ns; at 0.1 V per division and no
        // offset the voltages run the other way, from 0.6 down to -0.6 V.
        for (int i = 0; i <= 12; ++i) {
            // In TDR view the times count from the reference plane, along the line.
            time_values.push_back(readout_time(focused->s, hp + (i - 6) * hs + shift));
            double value = -o - (i - 6) * s;
            // Turns rounding leftovers into a plain zero. With an offset of -0.3 and a scale of
            // 0.1, i = 9 leaves about -6e-17, and with no offset i = 6 gives minus zero; either
            // could be labelled as a negative value.
            if (std::abs(value) < 1e-5) value = 0;
            volt_values.push_back(value);
        }
        volts = vertical_labels(focused->s, volt_values);
        const QStringList times = format_times(time_values, f.time_units);
        const auto time_images = fitted_labels(times, atlas::TIME_LABEL_ROOM, S);
        double& _time_label_w = out.time_label_w;
        for (int i = 0; i <= 12; ++i) {
            const QImage& text = time_images[static_cast<std::size_t>(i)];
            const atlas::Slot slot = atlas::time_label(i);
            // Kept in logical pixels, so the width does not depend on the screen's pixel ratio.
            _time_label_w = std::max(_time_label_w, text.width() / S);
            // Centred on the slot. A shifted axis holds for the focused channel alone, so its
            // labels take that channel's colour.
            paste(_atlas, text, round_half_even_int((slot.x + slot.w / 2.0) * S - text.width() / 2.0),
                  round_half_even_int(slot.y * S), shift == 0 ? label_color(f.light) : fc);
        }
        const double room = std::min<double>(atlas::volt_label(0).w, atlas::VOLT_LABEL_ROOM);
        const auto volt_images = fitted_labels(volts, room, S);
        for (int i = 0; i <= 12; ++i) {
            const QImage& text = volt_images[static_cast<std::size_t>(i)];
            const atlas::Slot slot = atlas::volt_label(i);
            // Right-aligned in the slot and centred vertically, so labels of different widths end
            // at the same edge.
            paste(_atlas, text, round_half_even_int((slot.x + slot.w) * S - text.width()),
                  round_half_even_int((slot.y + slot.h / 2.0) * S - text.height() / 2.0), fc);
        }
    }
    {
        for (const ChannelFrame& ch : f.channels) {
            const atlas::Slot m = atlas::channel_marker(ch.index);
            const double y = (m.y + m.h / 2.0) * S, x = m.x * S;
            // A tag pointing right with its tip 20 logical pixels from the slot's left edge; the
            // channel's name goes on its flat part.
            fill_polygon(_atlas,
                         QPolygonF({{x + S, y + 8 * S},
                                    {x + 12 * S, y + 8 * S},
                                    {x + 20 * S, y},
                                    {x + 12 * S, y - 8 * S},
                                    {x + S, y - 8 * S}}),
                         QColor(QString::fromStdString(ch.color)));
            const QImage name = render_text(QString::fromStdString(ch.name), S);
            paste(_atlas, name, round_half_even_int(x + 4 * S), round_half_even_int(y - name.height() / 2.0 - S),
                  letter);
        }
        // The trigger marker mirrors the channel markers: it is measured from the slot's right
        // edge and points left. It takes the first channel's colour, so without channels there is
        // none to paint.
        if (!f.channels.empty()) {
            const atlas::Slot m = atlas::trigger_marker;
            const double x = (m.x + m.w) * S, y = (m.y + m.h / 2.0) * S;
            fill_polygon(_atlas,
                         QPolygonF({{x - S, y + 8 * S},
                                    {x - 12 * S, y + 8 * S},
                                    {x - 20 * S, y},
                                    {x - 12 * S, y - 8 * S},
                                    {x - S, y - 8 * S}}),
                         QColor(QString::fromStdString(f.channels.front().color)));
            const QImage t = render_text("T", S);
            paste(_atlas, t, round_half_even_int(x - 4 * S - t.width()), round_half_even_int(y - t.height() / 2.0 - S),
                  letter);
        }
    }
    // Two tags pointing down, lettered T and H, in the label colour with the letter in the
    // opposite shade.
    for (int i = 0; i < 2; ++i) {
        const atlas::Slot slot = atlas::tag(i);
        const double x = (slot.x + slot.w / 2.0) * S, top = slot.y * S;
        fill_polygon(_atlas,
                     QPolygonF({{x + 8 * S, top + S},
                                {x + 8 * S, top + 12 * S},
                                {x, top + 22 * S},
                                {x - 8 * S, top + 12 * S},
                                {x - 8 * S, top + S}}),
                     label_color(f.light));
        const QImage t = render_text(i == 0 ? "T" : "H", S);
        paste(_atlas, t, round_half_even_int(x - t.width() / 2.0 + 0.5 * S), round_half_even_int(top + S), letter);
    }
    const double holdoff = f.trigger.holdoff;
    // The test point lies 5.5 divisions right of the centre. With 50 ns of holdoff the limit is 25
    // ns: at position 0, 5 ns per division reaches 27.5 ns and shows the notice, 4 ns reaches 22
    // ns and does not.
    if (hp + 5.5 * hs > holdoff - 2.5e-8) {
        const atlas::Slot slot = atlas::holdoff_notice;
        const QImage notice = render_text("Increase trigger holdoff to extend timebase.", S);
        paste(_atlas, notice, round_half_even_int((slot.x + slot.w) * S - notice.width()),
              round_half_even_int((slot.y + slot.h / 2.0) * S - notice.height() / 2.0),
              f.light ? QColor(0x20, 0x20, 0x30, 0xff) : QColor(0xff, 0xff, 0xff, 0xff));
    }
    const QStringList status = notice_lines(notice, f.time_units);
    const atlas::Slot ns = atlas::status_notice;
    // Both lines share one size, and the 8 pixels held back leave 4 on each side of a centred
    // line. Without a notice the list is empty and the loop below does nothing.
    const auto status_images = fitted_labels(status, ns.w - 8, S);
    if (!status.isEmpty()) {
        // A backing in the plot's own colour keeps the text readable over traces.
        QPainter p(&_atlas);
        // The pen is one logical pixel wide and centred on the outline, so the rectangle is inset
        // by half a pixel to keep the border inside its slot. The painter's scope closes before
        // paste() writes to the same image.
        p.setPen(QPen(QColor(0xff, 0x00, 0x30), S));
        p.setBrush(f.light ? QColor(242, 242, 255, 235) : QColor(13, 13, 15, 235));
        p.drawRect(QRectF((ns.x + 0.5) * S, (ns.y + 0.5) * S, (ns.w - 1) * S, (ns.h - 1) * S));
    }
    for (int k = 0; k < static_cast<int>(status_images.size()) && k < 2; ++k) {
        const QImage& text = status_images[static_cast<std::size_t>(k)];
        // A single line is centred in the box; two lines start 4 and 24 logical pixels below its
        // top.
        const double top = status_images.size() == 1 ? ns.y + (ns.h - text.height() / S) / 2 : ns.y + 4 + 20 * k;
        paste(_atlas, text, round_half_even_int((ns.x + ns.w / 2.0) * S - text.width() / 2.0),
              round_half_even_int(top * S), QColor(0xff, 0x00, 0x30));
    }
    {
        for (const ChannelFrame& ch : f.channels) {
            const atlas::Slot block = atlas::label_block(ch.index);
            const double top = block.y * S;
            const QString label = QString::fromStdString(ch.label);
            const double s = ch.s.scale;
            // Below 1 V per division the scale is given in whole millivolts, so 0.05 reads as 50
            // mV/div; from 1 V up it has two decimals.
            const QString scale = (s < 1 ? QString::fromStdString(fixed_text(1000 * s, 0)) + " mV/div"
                                         : QString::fromStdString(fixed_text(s, 2)) + " V/div") +
                (ch.s.deembedded ? ", de-embedded" : "");
            // Blocks are 300 pixels wide at most: a longer label ends in "…".
            const QImage a = elided_text(label, block.w * S, S, 18, "Bold");
            const QImage b = elided_text(scale, block.w * S, S, 16, "Regular");
            const QColor color(QString::fromStdString(ch.color));
            paste(_atlas, a, round_half_even_int(block.x * S), round_half_even_int(top + S), color);
            // The label hangs from the block's top and the scale stands on its bottom edge, so
            // their heights do not affect each other.
            paste(_atlas, b, round_half_even_int(block.x * S), round_half_even_int(top + block.h * S - b.height()),
                  color);
            // The wider of the two lines, in logical pixels, is what _update_ui_texture() hands
            // on. The cap keeps the width within the block even when an ellipsis alone is wider.
            out.label_widths[static_cast<std::size_t>(ch.index)] =
                std::min(round_half_even_int(std::max(a.width(), b.width()) / S), block.w);
        }
    }
    return out;
}

}  // namespace zn::gui
