#pragma once

#include "platform/Desktop.h"

namespace mk {

// The real desktop: QDesktopServices, the system clipboard and QFileDialog.
class SystemDesktop final : public Desktop {
public:
    bool openUrl(const QUrl& url) override;
    QString clipboardText() const override;
    void setClipboardText(const QString& text) override;
    QImage clipboardImage() const override;
    void setClipboardImage(const QImage& image) override;
    // A bare suggested name starts the dialog in the user's documents folder
    // (their home when there is none), not in the process's working folder.
    std::optional<QString> chooseSaveFile(const SaveFileRequest& request) override;
    void share(const QString& text) override;

    // Where the save dialog starts for a suggested name: a path with a
    // folder as given, a bare name inside the documents folder.
    static QString startPath(const QString& suggestedName);
};

} // namespace mk
