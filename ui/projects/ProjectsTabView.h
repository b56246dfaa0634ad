#pragma once

#include "ui/projects/ProjectListModel.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mk {

class FriendRequestCard;
class ProjectRowButton;

// The projects tab's column: friend requests, the group sections with the
// Inbox in the first, the project cards and the two creation buttons. A
// store change that keeps every row in place updates the rows' looks only;
// any other change builds the column anew.
class ProjectsTabView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsTabView(ProjectListModel& model, QWidget* parent = nullptr);

    void refresh();
    ProjectRowButton* inboxRow() const { return m_inbox; }
    QList<ProjectRowButton*> projectRows() const;
    QList<FriendRequestCard*> friendCards() const;
    int rebuildCount() const { return m_rebuilds; }

signals:
    void openProject(std::optional<QString> projectId, QString name);

private:
    void rebuild(const ProjectsTabContent& content);
    QWidget* sectionHeader(const QString& title, QWidget* parent);
    QWidget* groupHeader(const ProjectSection& section, QWidget* parent);
    QWidget* projectCard(const ProjectRowData& row, QWidget* parent);
    QWidget* actionButton(const QString& symbol, const QString& text, const QString& identifier, bool action,
                          QWidget* parent);
    static QString shape(const ProjectsTabContent& content);

    ProjectListModel& m_model;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QString m_shape;
    ProjectRowButton* m_inbox = nullptr;
    QHash<QString, ProjectRowButton*> m_rows;
    QHash<QString, FriendRequestCard*> m_cards;
    int m_rebuilds = 0;
};

} // namespace mk
