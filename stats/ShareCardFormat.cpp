/*
 * Maps each card format to its raw text, translated title, image size and preview ratio, and finds
 * a format again from its raw text.
 */
#include "stats/ShareCardFormat.h"

#include <QCoreApplication>

namespace mk {

const QList<ShareCardFormat>& allShareCardFormats()
{
    static const QList<ShareCardFormat> all{ShareCardFormat::story, ShareCardFormat::post};
    return all;
}

QString rawValue(ShareCardFormat f)
{
    // Whatever is not story is treated as post, here and in the functions below, so a new format
    // needs its own case in each.
    return f == ShareCardFormat::story ? QStringLiteral("story") : QStringLiteral("post");
}

std::optional<ShareCardFormat> shareCardFormatFromRaw(const QString& raw)
{
    for (ShareCardFormat f : allShareCardFormats())
        if (rawValue(f) == raw)
            return f;
    return std::nullopt;
}

QString title(ShareCardFormat f)
{
    return f == ShareCardFormat::story ? QCoreApplication::translate("ShareCardFormat", "Story")
                                       : QCoreApplication::translate("ShareCardFormat", "Post");
}

QSize imageSize(ShareCardFormat f)
{
    return f == ShareCardFormat::story ? QSize(1080, 1920) : QSize(1080, 1080);
}

double previewAspect(ShareCardFormat f)
{
    // Has to agree with imageSize: 1080 / 1920 is 0.5625.
    return f == ShareCardFormat::story ? 0.5625 : 1.0;
}

} // namespace mk
