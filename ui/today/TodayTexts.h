#pragma once

#include <QList>
#include <QString>
#include <array>

namespace mk {

// The fixed texts of the Today screen: the zero screens' rotating pairs,
// the smart-input tips and the task-visibility explainer. Shown as they
// stand, without a translation lookup.
namespace todayTexts {

struct ZeroMessage {
    QString title;
    QString message; // two lines joined by a line feed
};

struct Tip {
    QString icon;
    QString text;
};

inline constexpr int kMessageCount = 20;

const std::array<ZeroMessage, kMessageCount>& todayMessages();
const std::array<ZeroMessage, kMessageCount>& inboxMessages();
const std::array<Tip, 4>& tips();

inline const QString explainerTitle = QStringLiteral("Where did my task go?");
inline const QString explainerMessage = QStringLiteral("Your task was saved, but it went to inbox - here is why:");
QStringList explainerReasons();
inline const QString openInbox = QStringLiteral("Open Inbox");

} // namespace todayTexts

} // namespace mk
