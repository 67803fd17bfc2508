#pragma once
// The FFT window's plot: the chosen channel's spectrum drawn into an image
// every 30 ms over a grid kept per size, with a cursor at the pointer, the
// peak and harmonics marked, and the marker table and summary filled in.

#include "core/fft_analysis.h"

#include <QImage>
#include <QLabel>
#include <QTimer>

#include <optional>

class QTableWidget;

namespace zn::gui {

class Channel;
class FFTInfo;
class FFTSettings;

class FFTScreen : public QLabel {
    Q_OBJECT
public:
    FFTScreen(FFTSettings& settings, FFTInfo& info, QTableWidget& markers, QWidget* parent = nullptr);
    // One render into the label (the 30 ms timer's work).
    void render();
    // The picture of one render.
    QImage render_contents();
    // A new grid buffer when the plot's size changed.
    void handle_resize();
    void stop() { _timer.stop(); }

    std::optional<QPointF> pointer;  // the last pointer position over the plot
    double last_render_ms = 0;       // CPU time of the last render, for inspection
    QString last_error;              // the error text of the last render, if any

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<fft::Record> record_of(const Channel& channel) const;
    void draw_axes(QPainter& p, const fft::Grid& g, const fft::Spectrum& s, const fft::Unit& unit,
                   const fft::UnitOffsets& o, const QColor& colour) const;
    void draw_curve(QPainter& p, const fft::Grid& g, const fft::Spectrum& s, const fft::UnitOffsets& o,
                    const QColor& colour);
    void fill_readouts(const fft::Spectrum& s, const fft::Analysis& a, const fft::Unit& unit);
    // No spectrum: every read-out but the point count shows "—", never the
    // last spectrum's figures.
    void clear_readouts(const fft::Spectrum& s);
    static QString problem_text(fft::SpectrumProblem problem);
    void error_text(QPainter& p, const fft::Grid& g, const QString& text, const QColor& colour);

    FFTSettings& _settings;
    FFTInfo& _info;
    QTableWidget& _markers;
    QImage _grid;
    RealDft _dft;
    QTimer _timer;
    std::optional<std::pair<double, double>> _cursor;  // frequency (Hz), level (dB)
};

}  // namespace zn::gui
