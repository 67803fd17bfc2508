// Build step: renders the SVG icon sources to the PNG files the program loads.
// Glyph icons come out twice: light glyphs for the dark theme ("name.png")
// and dark glyphs for the light theme ("name-light.png"). Pictures (logo and
// instrument panels) come out once, in their own colours.
//
// usage: render_icons SVG_DIR OUT_DIR FONT_DIR

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kGlyphPixels = 64;  // sharp at 30 px on a device pixel ratio of 2

struct Palette {
    const char* suffix;
    const char* fg;
    const char* dim;
};
constexpr Palette kDark{"", "#dcdce6", "#8c8ca0"};
constexpr Palette kLight{"-light", "#2a2a36", "#707084"};

bool is_picture(const QString& name) { return name == "logo" || name == "7410" || name == "7810"; }

bool render(const QByteArray& svg, const QString& out_path) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;
    QSize size = renderer.defaultSize();
    if (size.width() <= 32) size = size.scaled(kGlyphPixels, kGlyphPixels, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(out_path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icons SVG_DIR OUT_DIR FONT_DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    const QDir svg_dir(QString::fromLocal8Bit(argv[1]));
    const QDir out_dir(QString::fromLocal8Bit(argv[2]));
    const QDir font_dir(QString::fromLocal8Bit(argv[3]));
    for (const QString& f : font_dir.entryList({"*.ttf"})) QFontDatabase::addApplicationFont(font_dir.filePath(f));

    int failures = 0;
    for (const QString& file : svg_dir.entryList({"*.svg"}, QDir::Files, QDir::Name)) {
        QFile in(svg_dir.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            ++failures;
            continue;
        }
        const QByteArray source = in.readAll();
        const QString name = file.chopped(4);
        std::vector<Palette> themes{kDark};
        if (!is_picture(name)) themes.push_back(kLight);
        for (const Palette& p : themes) {
            QByteArray svg = source;
            svg.replace("@FG@", p.fg).replace("@DIM@", p.dim);
            const QString out = out_dir.filePath(name + p.suffix + ".png");
            if (!render(svg, out)) {
                std::fprintf(stderr, "cannot render %s\n", qPrintable(out));
                ++failures;
            }
        }
    }
    return failures ? 1 : 0;
}
