#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace mk {

// The shape of a shared statistics card, in the order the sheet offers them.
enum class ShareCardFormat { story, post };

const QList<ShareCardFormat>& allShareCardFormats();
QString rawValue(ShareCardFormat f);
// Nothing for any text that is not a raw value.
std::optional<ShareCardFormat> shareCardFormatFromRaw(const QString& raw);
QString title(ShareCardFormat f);
// The shared image's size in pixels: 1080 x 1920 or 1080 x 1080.
QSize imageSize(ShareCardFormat f);
// Width over height of the card.
double previewAspect(ShareCardFormat f);

} // namespace mk
