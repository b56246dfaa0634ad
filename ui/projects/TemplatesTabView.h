#pragma once

#include "ui/projects/KeyedColumn.h"
#include "ui/projects/TemplateRowButton.h"
#include "ui/projects/TemplatesTabModel.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace mk {

class ReorderMenuButton;
class SectionTitle;

// The templates tab's column: "Shared With Me", the group sections, the
// starter group and the two creation buttons, built from the model's lists.
// Each refresh updates only the rows whose content changed, builds only the
// new ones and deletes only the ones that are gone.
class TemplatesTabView : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesTabView(TemplatesTabModel& model, QWidget* parent = nullptr);

    void refresh();
    QList<TemplateRowButton*> rows(const QString& identifier) const;
    // How often the column's arrangement changed (rows added, removed or moved).
    int rebuildCount() const { return m_rebuilds; }
    // How often a shown row was given new content.
    int rowUpdateCount() const { return m_rowUpdates; }

private:
    struct Row {
        TaskTemplate shown;
        TemplateRowLook look;
        TemplateRowButton* button = nullptr;
        ReorderMenuButton* menu = nullptr;
    };

    void placeTitle(const QString& key, const QString& text, const QString& identifier, std::function<void()> onClick);
    void placeRow(const QString& key, const TaskTemplate& t, int kind, const TemplatesTabContent& content);
    QWidget* templateRow(const QString& key, int kind);
    TemplateRowLook lookOf(const TaskTemplate& t, int kind, const TemplatesTabContent& content) const;
    // The template a row shows now, so actions act on what the user sees.
    TaskTemplate shown(const QString& key) const;

    TemplatesTabModel& m_model;
    QVBoxLayout* m_layout;
    KeyedColumn m_column;
    std::optional<TemplatesTabContent> m_shown;
    QHash<QString, Row> m_rows;
    QHash<QString, SectionTitle*> m_titles;
    QHash<QString, TemplateGroup> m_shownGroups;
    int m_rebuilds = 0;
    int m_rowUpdates = 0;
};

} // namespace mk
