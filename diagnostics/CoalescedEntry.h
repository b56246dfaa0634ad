/*
 * Plain record that folds repeated errors into one count with a first and a last time; its
 * optional fields tell absent from empty.
 */
#pragma once

#include "diagnostics/BreadcrumbEntry.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mk {

// One fingerprint's error events within a coalescing window.
struct CoalescedEntry {
    QString fingerprint;
    QString severity;
    QString category;
    std::optional<QString> specId;
    QString messageTemplate;
    std::optional<QString> exceptionType;
    std::optional<QStringList> topFrames;
    std::optional<QString> frameDigest;
    // A fresh entry already stands for one event, so the second makes it 2.
    int count = 1;
    Timestamp firstSeen;
    Timestamp lastSeen;
    bool signedIn = false;
    bool online = true;
    std::optional<qint64> sessionUptimeSeconds;
    std::optional<QList<BreadcrumbEntry>> breadcrumbs;
};

} // namespace mk
