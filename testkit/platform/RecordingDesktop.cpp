#include "testkit/platform/RecordingDesktop.h"

namespace mk {

bool RecordingDesktop::openUrl(const QUrl& url)
{
    m_openedUrls.append(url);
    return m_openUrlResult;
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
