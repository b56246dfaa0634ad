#include "ui/components/SystemDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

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
    // A dialog of our own rather than the static helper, because only it
    // takes a default suffix; that way the overwrite question is asked about
    // the name that will really be written.
    QFileDialog dialog(request.parent, request.title, startPath(request.suggestedName),
                       request.nameFilters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString SystemDesktop::startPath(const QString& suggestedName)
{
    if (suggestedName.contains(u'/'))
        return suggestedName;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return suggestedName.isEmpty() ? folder : QDir(folder).filePath(suggestedName);
}

void SystemDesktop::share(const QString& text)
{
    setClipboardText(text);
}

} // namespace mk
