#pragma once

#include "platform/Desktop.h"

#include <QList>

namespace mk {

// A desktop for tests: it touches nothing outside the process, remembers
// every request, and answers the save dialog with a preset answer.
class RecordingDesktop final : public Desktop {
public:
    bool openUrl(const QUrl& url) override;
    bool openUrlWatched(const QUrl& url, std::function<void()> failed) override;
    QString clipboardText() const override { return m_clipboardText; }
    void setClipboardText(const QString& text) override { m_clipboardText = text; }
    QImage clipboardImage() const override { return m_clipboardImage; }
    void setClipboardImage(const QImage& image) override { m_clipboardImage = image; }
    std::optional<QString> chooseSaveFile(const SaveFileRequest& request) override;
    void share(const QString& text) override;

    // Answers for the next calls.
    void setSaveAnswer(std::optional<QString> path) { m_saveAnswer = std::move(path); }
    void setOpenUrlResult(bool opened) { m_openUrlResult = opened; }
    // A watched opening starts, then reports on the next turn that no
    // browser could open the page, as xdg-open does without a browser.
    void setOpenerFailsAfterStart(bool fails) { m_openerFails = fails; }

    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    const QList<SaveFileRequest>& saveRequests() const { return m_saveRequests; }
    const QStringList& sharedTexts() const { return m_sharedTexts; }

private:
    QString m_clipboardText;
    QImage m_clipboardImage;
    std::optional<QString> m_saveAnswer;
    bool m_openUrlResult = true;
    bool m_openerFails = false;
    QList<QUrl> m_openedUrls;
    QList<SaveFileRequest> m_saveRequests;
    QStringList m_sharedTexts;
};

} // namespace mk
