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
    std::optional<QString> chooseSaveFile(const SaveFileRequest& request) override;
    void share(const QString& text) override;
};

} // namespace mk
