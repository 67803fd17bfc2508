/*
 * Encodes a picture to PNG in memory and then writes the bytes through a temporary file, so an
 * encoding failure never touches the target. Errors travel back as text, with nullopt meaning
 * success, until save_image_as logs them and shows a message box. The context menu action feeds
 * the same path.
 */
#include "gui/image_export.h"

#include "core/log.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QWidget>

namespace zn::gui {

QByteArray encode_png(const QImage& image) {
    QByteArray bytes;
    if (image.isNull()) return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Partial output is dropped, so an empty array remains the sign of failure that write_png
    // tests.
    if (!writer.write(image)) bytes.clear();
    return bytes;
}

std::optional<QString> write_file_atomically(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A short count or -1 means the write failed. The reason is fetched before cancelling, and the
    // target keeps its old content.
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    // The target is replaced only here, and this step can fail even after a full write.
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<QString> write_png(const QImage& image, const QString& path) {
    if (image.isNull()) return QString("there is no image to save");
    const QByteArray bytes = encode_png(image);
    if (bytes.isEmpty()) return QString("the image could not be encoded as PNG");
    return write_file_atomically(bytes, path);
}

QString with_png_extension(const QString& path) {
    return path.endsWith(".png", Qt::CaseInsensitive) ? path : path + ".png";
}

QString save_image_as(QWidget* parent, const QImage& image, const QString& title, const QString& suggested_name) {
    const QString chosen = QFileDialog::getSaveFileName(parent, title, suggested_name, "PNG Images (*.png)");
    // An empty name means the user cancelled, which is neither logged nor reported.
    if (chosen.isEmpty()) return {};
    const QString path = with_png_extension(chosen);
    if (const auto error = write_png(image, path)) {
        log_error("[ERROR] Could not save " + path.toStdString() + ": " + error->toStdString());
        QMessageBox::warning(parent, title, "Could not save " + path + ":\n" + *error);
        return {};
    }
    log_line("[UI] Image saved to " + path.toStdString());
    return path;
}

void add_save_image_action(QWidget* widget, std::function<QImage()> image, const QString& suggested_name) {
    auto* action = new QAction("Save Image...", widget);
    // The widget is the connection's context object, so the captured pointer is not used after the
    // widget is destroyed.
    QObject::connect(action, &QAction::triggered, widget, [widget, image = std::move(image), suggested_name] {
        // Taken now: the picture the user asked for, not one drawn while the
        // file dialog is open.
        const QImage shown = image();
        save_image_as(widget->window(), shown, "Save Image", suggested_name);
    });
    widget->addAction(action);
    // With this policy Qt builds the menu from the widget's whole action list, including actions
    // added elsewhere.
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace zn::gui
