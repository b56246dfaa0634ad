#pragma once

#include "models/SharedProjectMember.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMap>
#include <QStringList>

class QLabel;
class QPushButton;

namespace mk {

class FormSection;
class SheetBar;

// "Assign Task": ticks the members of a task's shared project who are
// assigned to it. Assignees are two values kept in step: the picked user
// ids in picking order and each one's name as it was when picked. Every
// tick is reported at once through selectionChanged; there is no cancel,
// and Done only closes the sheet.
class AssigneePickerView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{480, 520};
    static constexpr QSize kMaximumSize{640, 640};

    AssigneePickerView(QList<SharedProjectMember> members, QStringList selectedIds,
                       QMap<QString, QString> selectedNames, QWidget* parent = nullptr);

    const QStringList& selectedIds() const { return m_ids; }
    const QMap<QString, QString>& selectedNames() const { return m_names; }
    // "No one assigned — visible to all members", or "2 members assigned".
    static QString footerText(qsizetype pickedCount);

    QAbstractButton* memberButton(const QString& userId) const;
    QPushButton* clearAllButton() const { return m_clearAll; }
    QPushButton* doneButton() const;
    QLabel* footer() const { return m_footer; }

signals:
    void selectionChanged(const QStringList& ids, const QMap<QString, QString>& names);

protected:
    bool event(QEvent* event) override;

private:
    void toggleMember(const SharedProjectMember& member);
    void clearAll();
    void sync();

    QList<SharedProjectMember> m_members;
    QStringList m_ids;
    QMap<QString, QString> m_names;
    SheetBar* m_bar = nullptr;
    QList<QAbstractButton*> m_rows;
    QLabel* m_footer = nullptr;
    FormSection* m_clearSection = nullptr;
    QPushButton* m_clearAll = nullptr;
};

} // namespace mk
