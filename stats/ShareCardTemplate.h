#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mk {

// The kind of statistics card, in the order the share sheet offers them.
enum class ShareCardTemplate { streak, weekly, monthly, allTime };

const QList<ShareCardTemplate>& allShareCardTemplates();
QString rawValue(ShareCardTemplate t);
// Nothing for any text that is not a raw value.
std::optional<ShareCardTemplate> shareCardTemplateFromRaw(const QString& raw);
QString title(ShareCardTemplate t);

} // namespace mk
