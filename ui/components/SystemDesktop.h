#pragma once

#include "platform/Desktop.h"

namespace mk {

// The real desktop: QDesktopServices, the system clipboard and QFileDialog.
class SystemDesktop final : public Desktop {
public:
    // Whether web pages go through xdg-open: on an X11 or Wayland desktop
    // only, by default; elsewhere (offscreen, say) Qt's own opening, with
    // the URL handlers set on QDesktopServices, does it.
    enum class WebOpener { automatic, xdgOpen };
    explicit SystemDesktop(WebOpener opener = WebOpener::automatic) : m_opener(opener) {}

    bool openUrl(const QUrl& url) override;
    // Web pages go through xdg-open, as Qt's own opening does on a plain
    // desktop, so that its failure is heard.
    bool openUrlWatched(const QUrl& url, std::function<void()> failed) override;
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

private:
    WebOpener m_opener;
};

} // namespace mk
