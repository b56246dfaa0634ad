#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace mk {

// The lines of a friend's shared-inbox section in the project list.

// "From <friend>" with the open count, the done count at the trailing edge
// and a chevron; a click collapses or expands the section.
class InboxSectionHeader : public QAbstractButton {
    Q_OBJECT
public:
    InboxSectionHeader(const QString& friendName, int openCount, int doneCount, bool collapsed,
                       QWidget* parent = nullptr);

    QString titleText() const;
    QString openText() const;
    QString doneText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_open;
    int m_done;
    bool m_collapsed;
};

// The smaller "Completed (N)" toggle of a section.
class InboxCompletedToggle : public QAbstractButton {
    Q_OBJECT
public:
    InboxCompletedToggle(int count, bool shown, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    bool m_shown;
};

// "No tasks", centred, for a section with nothing in it.
QWidget* makeInboxNoTasksLine(QWidget* parent);

} // namespace mk
