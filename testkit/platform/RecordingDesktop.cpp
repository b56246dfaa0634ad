/*
 * Logs each URL, save request and shared text before returning the preset answer, and lets share()
 * also fill the clipboard.
 */
#include "testkit/platform/RecordingDesktop.h"

#include <QTimer>

namespace mk {

bool RecordingDesktop::openUrl(const QUrl& url)
{
    m_openedUrls.append(url);
    return m_openUrlResult;
}

bool RecordingDesktop::openUrlWatched(const QUrl& url, std::function<void()> failed)
{
    const bool opened = openUrl(url);
    // The callback is queued, not called directly, so it runs after this method has returned true.
    if (opened && m_openerFails && failed)
        QTimer::singleShot(0, std::move(failed));
    return opened;
}

std::optional<QString> RecordingDesktop::chooseSaveFile(const SaveFileRequest& request)
{
    m_saveRequests.append(request);
    return m_saveAnswer;
}

void RecordingDesktop::share(const QString& text)
{
    m_sharedTexts.append(text);
    m_clipboardText = text;
}

} // namespace mk
