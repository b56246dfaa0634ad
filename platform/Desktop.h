#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace mk {

// What a save-file dialog is asked to show.
struct SaveFileRequest {
    QString title;
    // A file name, or a full path whose folder the dialog starts in.
    QString suggestedName;
    // Qt filter strings, e.g. "CSV files (*.csv)".
    QStringList nameFilters;
    // Added (without the dot) to a chosen name that has no extension, e.g.
    // "csv"; empty adds nothing.
    QString defaultSuffix;
    // The window the dialog belongs to; may be null.
    QWidget* parent = nullptr;

    friend bool operator==(const SaveFileRequest&, const SaveFileRequest&) = default;
};

// The desktop around the app: browser, clipboard, save dialog and sharing.
// Screens take a Desktop& so tests can answer in place of the user.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens url in the user's browser (or the app for its scheme).
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens url as openUrl() does; when the opener, once started, turns out
    // unable to open it (no browser at all, say), calls `failed` later on
    // this thread. This default learns nothing after the start.
    virtual bool openUrlWatched(const QUrl& url, std::function<void()> failed)
    {
        Q_UNUSED(failed);
        return openUrl(url);
    }

    virtual QString clipboardText() const = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QImage clipboardImage() const = 0;
    virtual void setClipboardImage(const QImage& image) = 0;

    // The path the user chose, or nothing when they cancelled.
    virtual std::optional<QString> chooseSaveFile(const SaveFileRequest& request) = 0;

    // Hands text to the user to pass on; for now it goes to the clipboard.
    virtual void share(const QString& text) = 0;
};

} // namespace mk
