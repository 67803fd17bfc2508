#pragma once
// Saving pictures as PNG files: the display, the main window, and the plots
// of the tool windows. A file is replaced only once the new one is complete.

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zn::gui {

// Writes the image as PNG beside the target, then renames it into place.
// The reason when it fails (the old file, if any, stays).
std::optional<QString> write_png(const QImage& image, const QString& path);
// The image as PNG bytes (empty for a null image), and bytes written whole
// or not at all (a temporary file, then renamed); the error text if not.
QByteArray encode_png(const QImage& image);
std::optional<QString> write_file_atomically(const QByteArray& bytes, const QString& path);

// "name" -> "name.png"; a name already ending in ".png" (any case) is kept.
QString with_png_extension(const QString& path);

// Asks for a file name and writes the image there; a failure is shown in a
// message box. The path written, or empty when nothing was.
QString save_image_as(QWidget* parent, const QImage& image, const QString& title, const QString& suggested_name);

// Gives the widget a context menu entry "Save Image..." that saves what
// `image` returns at that moment.
void add_save_image_action(QWidget* widget, std::function<QImage()> image, const QString& suggested_name);

}  // namespace zn::gui
