#pragma once

#include "platform/Desktop.h"

#include <functional>

namespace mk {

// The desktop as the account session sees it in local mode: a web address
// it opens goes to the browser as `entry` turns it, so the identity
// server's key never reaches the browser's command line (see
// IdentityServer::browserEntryFor). Everything else is the real desktop's.
class BrowserEntryDesktop final : public Desktop {
public:
    BrowserEntryDesktop(Desktop& inner, std::function<QUrl(const QUrl&)> entry)
        : m_inner(inner), m_entry(std::move(entry))
    {
    }

    bool openUrl(const QUrl& url) override { return m_inner.openUrl(m_entry(url)); }
    bool openUrlWatched(const QUrl& url, std::function<void()> failed) override
    {
        return m_inner.openUrlWatched(m_entry(url), std::move(failed));
    }
    QString clipboardText() const override { return m_inner.clipboardText(); }
    void setClipboardText(const QString& text) override { m_inner.setClipboardText(text); }
    QImage clipboardImage() const override { return m_inner.clipboardImage(); }
    void setClipboardImage(const QImage& image) override { m_inner.setClipboardImage(image); }
    std::optional<QString> chooseSaveFile(const SaveFileRequest& request) override
    {
        return m_inner.chooseSaveFile(request);
    }
    void share(const QString& text) override { m_inner.share(text); }

private:
    Desktop& m_inner;
    std::function<QUrl(const QUrl&)> m_entry;
};

} // namespace mk
