/*
 * Turns numbers into short prefixed text, and text into cached coverage images. format_value picks
 * a prefix, then fixed-point or exponent form; the series, figure and time functions build on it
 * and append the unit after its trailing space or letter. render_text looks up its image and, on a
 * miss, rasterises with a font that comes from a second cache. Both caches are static and shared
 * by all callers.
 */
#include "gui/util.h"

#include "core/log.h"

#include "core/lru_cache.h"
#include "core/numeric.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>

namespace zn::gui {

namespace {

constexpr std::size_t kCacheSize = 4096;
constexpr const char* kMinus = "\xE2\x88\x92";  // U+2212

template <class T>
void hash_mix(std::size_t& seed, const T& v) {
    seed ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Holds the rounded size, so requests that round to the same pixel size share one font.
struct FontKey {
    int pixel_size;
    std::string style;
    bool operator==(const FontKey&) const = default;
};
struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const {
        std::size_t s = 0;
        hash_mix(s, k.pixel_size);
        hash_mix(s, k.style);
        return s;
    }
};

// Must hold everything that affects the pixels, or a lookup could return the wrong image. The
// scale and size stay separate, so 2 x 8 and 1 x 16 are two entries though both draw at 16 pixels.
struct TextKey {
    QString text;
    double dpr;
    double font_size;
    std::string style;
    bool operator==(const TextKey&) const = default;
};
struct TextKeyHash {
    std::size_t operator()(const TextKey& k) const {
        std::size_t s = qHash(k.text);
        hash_mix(s, k.dpr);
        hash_mix(s, k.font_size);
        hash_mix(s, k.style);
        return s;
    }
};

// Memo tables of two pure functions; touched from the GUI thread only.
LruCache<FontKey, QRawFont, FontKeyHash>& font_cache() {
    static LruCache<FontKey, QRawFont, FontKeyHash> cache(kCacheSize);
    return cache;
}
LruCache<TextKey, QImage, TextKeyHash>& text_cache() {
    static LruCache<TextKey, QImage, TextKeyHash> cache(kCacheSize);
    return cache;
}

double parse_double(const std::string& s) {
    double v = 0;
    // Ignores the locale, as the text always uses a point; on failure v stays 0.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

QImage rasterise(const QString& text, const QRawFont& raw) {
    if (text.isEmpty() || !raw.isValid()) return QImage();
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF pen(0, 0);
    // Glyphs start at the sum of the advances before them: 7, 5, 6 give 0, 7, 12. The pen ends at
    // 18, the run's width used below.
    for (const QPointF& a : advances) {
        positions.append(pen);
        pen += a;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);

    // Draw on a scratch canvas with generous margins, then cut the ink box
    // measured from the anchor (left end of the ascender line).
    const int pad = static_cast<int>(std::ceil(raw.pixelSize())) + 2;
    // A 16-pixel font has a pad of 18, so a run 30 wide gets a canvas of 66.
    const int width = static_cast<int>(std::ceil(pen.x())) + 2 * pad;
    const int height = static_cast<int>(std::ceil(raw.ascent() + raw.descent())) + 2 * pad;
    QImage canvas(width, height, QImage::Format_Alpha8);
    canvas.fill(0);
    {
        // The inner block destroys the painter, ending the drawing before the pixels are read.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(QColor(255, 255, 255, 255));
        // The position is the baseline's, so adding the ascent puts the ascender line at y = pad.
        p.drawGlyphRun(QPointF(pad, pad + raw.ascent()), run);
    }
    // Exclusive ends relative to the anchor: ink in column pad gives right = 1.
    int right = 0, bottom = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[x]) {
                right = std::max(right, x + 1 - pad);
                bottom = std::max(bottom, y + 1 - pad);
            }
        }
    }
    // Text without ink, such as spaces, gives a null image.
    if (right <= 0 || bottom <= 0) return QImage();
    QImage out(right, bottom, QImage::Format_Grayscale8);
    out.fill(0);
    // Ink above or left of the anchor lies outside the box and is cut.
    for (int y = 0; y < bottom; ++y) {
        // Row by row, because scan lines may carry alignment bytes. Both formats use one byte per
        // pixel, so coverage copies over unchanged.
        std::memcpy(out.scanLine(y), canvas.constScanLine(y + pad) + pad, static_cast<size_t>(right));
    }
    return out;
}

}  // namespace

std::string _formatFloat(double value, int max_precision) {
    // Callers pass 2 or more; anything less still gets whole numbers.
    const int last = std::max(std::min(5, max_precision) - 1, 0);
    std::string text;
    // 12.5 fails at no decimals and returns as "12.5" at one. A value such as 1/3 never reads back
    // closely enough and leaves with the last, rounded text.
    for (int d = 0; d <= last; ++d) {
        text = fixed_text(value, d);
        if (std::abs(parse_double(text) - value) < 1e-6) return text;
    }
    return text;
}

namespace {

// "1.2346e20": at most min(5, max_precision) significant digits, trailing
// zeros dropped, no "+" in the exponent.
std::string exponent_text(double value, int max_precision) {
    // Must come first: the split below relies on an 'e' that these texts lack.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    const int digits = std::max(std::min(5, max_precision), 1);
    char buf[64];
    // One digit stands before the point, hence digits - 1 after it.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string text(buf, r.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    const bool negative = exponent.front() == '-';
    exponent.erase(0, exponent.find_first_not_of("+-"));
    // An exponent of "00" has no nonzero digit; the min() then keeps its last zero.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));  // "07" -> "7"
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace

namespace {

struct Prefix {
    std::string letter;
    double multiplier = 1;
};

// The first match wins, so a large value gets its largest prefix only if si_prefixes() runs
// downwards. The slack lets 999.9999995 match a multiplier of 1000 and read 1 with that prefix
// instead of 1000 without it. With no match the value stays unscaled.
Prefix prefix_of(double value, bool prefix) {
    if (prefix)
        for (const auto& p : si_prefixes())
            if (std::abs(value) >= 0.999999 * p.multiplier) return {p.letter, p.multiplier};
    return {};
}

std::string with_minus_sign(const std::string& raw) {
    std::string out;
    // U+2212 takes three bytes for one, so a minus on both mantissa and exponent adds four.
    out.reserve(raw.size() + 4);
    for (char c : raw) {
        if (c == '-')
            out += kMinus;
        else
            out += c;
    }
    return out;
}

// Beyond what the largest prefix writes in six digits, exponent form: a
// label stays short whatever the value (an offset of 1e30 V, a document's
// 1e308).
bool needs_exponent(double value, const Prefix& p) {
    // NaN fails the >= test, so it needs the second check to reach exponent_text.
    return std::abs(value / p.multiplier) >= 1e6 || !std::isfinite(value);
}

// An empty row or a single value counts as differing.
bool neighbours_differ(const std::vector<std::string>& texts) {
    return std::adjacent_find(texts.begin(), texts.end()) == texts.end();
}

}  // namespace

std::string format_value(double value, bool prefix, int max_precision) {
    if (std::abs(value) < 1e-15) return "0 ";
    const Prefix p = prefix_of(value, prefix);
    // The exponent form takes the unscaled value, since it drops the prefix letter.
    return with_minus_sign(needs_exponent(value, p)
                               ? exponent_text(value, max_precision) + " "
                               : _formatFloat(value / p.multiplier, max_precision) + " " + p.letter);
}

std::vector<std::string> format_series(const std::vector<double>& values, bool prefix, int max_precision) {
    std::vector<std::string> texts;
    for (double v : values) texts.push_back(format_value(v, prefix, max_precision));
    // Far from zero a small step hides in the usual four decimals (a 200 ms
    // position at 1 ns/div): give every value the decimals that set it apart.
    for (int decimals = 1; !neighbours_differ(texts) && decimals <= MAX_SERIES_DECIMALS; ++decimals) {
        texts.clear();
        for (double v : values) {
            const Prefix p = prefix_of(v, prefix);
            texts.push_back(std::abs(v) < 1e-15 || needs_exponent(v, p)
                                ? format_value(v, prefix, max_precision)
                                : with_minus_sign(fixed_text(v / p.multiplier, decimals) + " " + p.letter));
        }
    }
    return texts;
}

QString format_value_q(double value, bool prefix, int max_precision) {
    return QString::fromStdString(format_value(value, prefix, max_precision));
}

QString figure_text(double value, const char* unit) {
    if (!std::isfinite(value)) return QString::fromUtf8("\u2014");
    return format_value_q(value) + unit;
}

namespace {

// Converts a time in seconds to the units in force; returns their symbol.
std::string to_time_unit(double& value, const std::optional<app::TimeTransform>& units) {
    // The value is converted in place; without units it remains in seconds.
    if (!units) return "s";
    value *= units->factor;
    if (units->symbol != "s") {
        value *= units->vprop;
        // A reflection travels out and back, so the distance is half the path.
        if (units->tdr) value /= 2;
    }
    return units->symbol;
}

}  // namespace

QString format_time(double value, const std::optional<app::TimeTransform>& units, int max_precision) {
    const std::string unit = to_time_unit(value, units);
    // Tested after conversion: 1234.5678 in a unit without prefixes reads 1234.57 at the default
    // precision.
    if (value >= 1000) max_precision = std::max(max_precision - 1, 0);
    const bool prefix = unit == "m" || unit == "s";
    return QString::fromStdString(format_value(value, prefix, max_precision) + unit);
}

QStringList format_times(std::vector<double> values, const std::optional<app::TimeTransform>& units) {
    std::string unit = "s";
    int max_precision = 4;
    // The whole row is converted before formatting, so neighbours are compared as displayed. One
    // value of 1000 or more lowers the starting precision for all.
    for (double& v : values) {
        unit = to_time_unit(v, units);
        if (v >= 1000) max_precision = 3;
    }
    QStringList out;
    for (const std::string& text : format_series(values, unit == "m" || unit == "s", max_precision))
        out << QString::fromStdString(text + unit);
    return out;
}

QString themed_icon(const QString& base, bool light) { return base + (light ? "-light" : "") + ".png"; }

QRawFont font(double size, const std::string& style) {
    // 12.5 becomes 12 and 13.5 becomes 14. The font is built from this rounded size, so it does
    // not depend on which caller came first.
    const FontKey key{static_cast<int>(round_half_even_ll(size)), style};
    return font_cache().get_or_make(key, [&] {
        const QString path = QString::fromStdString("icons/FiraSansCondensed-" + style + ".ttf");
        QRawFont raw(path, key.pixel_size);
        if (!raw.isValid()) log_error("[ERROR] Could not load font " + path.toStdString());
        return raw;
    });
}

QImage render_text(const QString& text, double dpr, double font_size, const std::string& style) {
    const TextKey key{text, dpr, font_size, style};
    // The font is needed only on a miss. A scale of 1.5 and size 16 draw at 24 pixels, so the
    // image is in device pixels.
    return text_cache().get_or_make(key, [&] { return rasterise(text, font(dpr * font_size, style)); });
}

}  // namespace zn::gui
