#pragma once
// The FFT window's summary row: points, bins, resolution bandwidth, noise, THD.

#include <QWidget>

class QLabel;

namespace zn::gui {

// A value above its name.
class InfoEntry : public QWidget {
    Q_OBJECT
public:
    InfoEntry(const QString& name, const QString& tooltip, QWidget* parent = nullptr);
    void set(const QString& value);
    QLabel* value;
    QLabel* name;
};

class FFTInfo : public QWidget {
    Q_OBJECT
public:
    explicit FFTInfo(QWidget* parent = nullptr);
    InfoEntry* points;
    InfoEntry* bins;
    InfoEntry* rbw;
    InfoEntry* noise;
    InfoEntry* thd;
};

}  // namespace zn::gui
