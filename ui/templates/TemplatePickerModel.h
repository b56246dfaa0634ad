#pragma once

#include "models/TaskTemplate.h"

#include <QObject>
#include <optional>

namespace mk {

class TemplatesStore;

// The template picker's sections and action: templates shared with the user,
// the user's own and the five starters; applying one to the given project
// (none: the Inbox).
class TemplatePickerModel : public QObject {
    Q_OBJECT
public:
    struct Section {
        QString title;
        // Extra room above the header: the first section shown gets less.
        int topInset = 0;
        QList<TaskTemplate> templates;
    };
    static constexpr int kFirstSectionInset = 8;
    static constexpr int kLaterSectionInset = 12;

    TemplatePickerModel(TemplatesStore& store, std::optional<QString> projectId, QObject* parent = nullptr);

    const std::optional<QString>& projectId() const { return m_projectId; }
    bool hasCustomTemplates() const;
    QList<Section> sections() const;
    static QString lineCountText(const TaskTemplate& t);

    // True when the store took the template; then the confirmation names it.
    bool apply(const TaskTemplate& t);
    bool applied() const { return m_applied; }
    const QString& appliedName() const { return m_appliedName; }
    QString confirmationText() const { return m_appliedName + QStringLiteral(" added!"); }

signals:
    void sectionsChanged();
    void appliedChanged();

private:
    TemplatesStore& m_store;
    std::optional<QString> m_projectId;
    bool m_applied = false;
    QString m_appliedName;
};

} // namespace mk
