#include "ui/components/SystemDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace mk {

bool SystemDesktop::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool SystemDesktop::openUrlWatched(const QUrl& url, std::function<void()> failed)
{
    if (!url.isValid())
        return false;
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    const QString platform = QGuiApplication::platformName();
    const bool desktop = m_opener == WebOpener::xdgOpen || platform == QLatin1String("xcb") ||
                         platform.startsWith(QLatin1String("wayland"));
    const QString opener = web && desktop ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : QString();
    if (opener.isEmpty())
        return openUrl(url);
    // Without a parent: the opener may run as long as the browser it starts
    // (xdg-open waits for it on a desktop it does not know), and is never
    // stopped with the app. Its output goes nowhere, so the browser never
    // writes into a closed pipe.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed)
            failed();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (failed)
            failed();
        process->deleteLater();
    });
    process->start();
    return true;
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
