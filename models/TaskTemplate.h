#pragma once

#include "models/DocumentCodec.h"
#include "models/TemplateItem.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// A named, reusable list of task titles.
struct TaskTemplate {
    QString id;
    QString name;
    QString icon = defaultIcon();
    QList<TemplateItem> items;
    // Position within its group.
    qint64 sortOrder = 0;
    // Absent: the default template group.
    std::optional<QString> groupId;
    // Set: the template lives in that project's shared tree.
    std::optional<QString> projectId;
    // Set on a template shared directly with friends.
    std::optional<QString> sharedTemplateId;
    std::optional<QString> ownerId;
    std::optional<QString> ownerName;
    Timestamp createdAt;
    Timestamp updatedAt;
    bool isDeleted = false;
    std::optional<Timestamp> deletedAt;

    static QString defaultIcon() { return QStringLiteral("list.clipboard"); }

    // The five starter templates, built once on first use; every later read
    // gives the same values, item ids and dates included.
    static const QList<TaskTemplate>& builtInTemplates();

    // Nothing without string "id" and "name". Items come sorted by their
    // `sortOrder`, stably.
    static std::optional<TaskTemplate> from(const DocumentData& data, const Clock& clock = Clock::system());
    // Items are written in the template's current order.
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static TaskTemplate fromJson(const nlohmann::json& json);

    friend bool operator==(const TaskTemplate&, const TaskTemplate&) = default;
};

} // namespace mk
