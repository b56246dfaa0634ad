/*
 * Gives each card template a raw text and a translated title, and turns a raw text back into a
 * template by comparing it with those of the listed templates.
 */
#include "stats/ShareCardTemplate.h"

#include <QCoreApplication>

namespace mk {

const QList<ShareCardTemplate>& allShareCardTemplates()
{
    // shareCardTemplateFromRaw searches this list, so a template left out of it could not be read
    // back.
    static const QList<ShareCardTemplate> all{ShareCardTemplate::streak, ShareCardTemplate::weekly,
                                              ShareCardTemplate::monthly, ShareCardTemplate::allTime};
    return all;
}

QString rawValue(ShareCardTemplate t)
{
    switch (t) {
    case ShareCardTemplate::streak: return QStringLiteral("streak");
    case ShareCardTemplate::weekly: return QStringLiteral("weekly");
    case ShareCardTemplate::monthly: return QStringLiteral("monthly");
    case ShareCardTemplate::allTime: return QStringLiteral("allTime");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<ShareCardTemplate> shareCardTemplateFromRaw(const QString& raw)
{
    for (ShareCardTemplate t : allShareCardTemplates())
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

QString title(ShareCardTemplate t)
{
    switch (t) {
    case ShareCardTemplate::streak: return QCoreApplication::translate("ShareCardTemplate", "Streak");
    case ShareCardTemplate::weekly: return QCoreApplication::translate("ShareCardTemplate", "Weekly");
    case ShareCardTemplate::monthly: return QCoreApplication::translate("ShareCardTemplate", "Monthly");
    case ShareCardTemplate::allTime: return QCoreApplication::translate("ShareCardTemplate", "All Time");
    }
    return {};
}

} // namespace mk
