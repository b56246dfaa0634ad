/*
 * Passes desktop requests on to Qt: opening links, exchanging text and images with the clipboard,
 * and asking where to save a file. It keeps no state here, and the calls rely on the GUI
 * application object already existing.
 */
#include "platform/SystemDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>

namespace mk {

bool SystemDesktop::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

QString SystemDesktop::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void SystemDesktop::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QImage SystemDesktop::clipboardImage() const
{
    return QGuiApplication::clipboard()->image();
}

void SystemDesktop::setClipboardImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

std::optional<QString> SystemDesktop::chooseSaveFile(const SaveFileRequest& request)
{
    const QString path = QFileDialog::getSaveFileName(request.parent, request.title, request.suggestedName,
                                                      request.nameFilters.join(QStringLiteral(";;")));
    // Qt gives an empty path when the user cancels the dialog.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// Sharing means copying: the text replaces whatever the clipboard held.
void SystemDesktop::share(const QString& text)
{
    setClipboardText(text);
}

} // namespace mk
