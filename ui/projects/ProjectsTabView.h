#pragma once

#include "ui/projects/ProjectListModel.h"

#include "ui/projects/KeyedColumn.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mk {

class FriendRequestCard;
class ProjectRowButton;
class ReorderMenuButton;
class SectionTitle;

// The projects tab's column: friend requests, the group sections with the
// Inbox in the first, the project cards and the two creation buttons. Each
// refresh updates only the rows whose content changed, builds only the rows
// that are new and deletes only the rows that are gone.
class ProjectsTabView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsTabView(ProjectListModel& model, QWidget* parent = nullptr);

    void refresh();
    ProjectRowButton* inboxRow() const { return m_inbox; }
    QList<ProjectRowButton*> projectRows() const;
    QList<FriendRequestCard*> friendCards() const;
    // How often the column's arrangement changed (rows added, removed or moved).
    int rebuildCount() const { return m_rebuilds; }
    // How often a shown row was given new content.
    int rowUpdateCount() const { return m_rowUpdates; }

signals:
    void openProject(std::optional<QString> projectId, QString name);

private:
    struct RowParts {
        ProjectRowButton* button = nullptr;
        ReorderMenuButton* menu = nullptr;
    };

    void placeGroupHeader(const ProjectSection& section);
    void placeInbox(const InboxRowData& inbox);
    void placeProject(const ProjectRowData& row);
    void placeFriendRequest(const FriendRequest& request);
    QWidget* sectionHeader(const QString& title);
    QWidget* projectCard(const QString& id);
    QWidget* actionButton(const QString& symbol, const QString& text, const QString& identifier, bool action);
    // The rows as shown now, so actions act on what the user sees.
    Project shownProject(const QString& id) const;

    ProjectListModel& m_model;
    QVBoxLayout* m_layout;
    KeyedColumn m_column;
    std::optional<ProjectsTabContent> m_shown;
    QHash<QString, ProjectRowData> m_shownRows;
    QHash<QString, ProjectGroup> m_shownGroups;
    ProjectRowButton* m_inbox = nullptr;
    QHash<QString, RowParts> m_rows;
    QHash<QString, SectionTitle*> m_groupTitles;
    QHash<QString, FriendRequestCard*> m_cards;
    int m_rebuilds = 0;
    int m_rowUpdates = 0;
};

} // namespace mk
