#pragma once

#include "models/SharedProjectMember.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mk {

class BusySpinner;
class FormSection;
class PermissionCheckboxRow;
class ProjectSettingsModel;

// The "Sharing" section of the project settings sheet: a row per other
// member (avatar, name, e-mail, the member's permissions, and for the owner
// a remove button), the Share Project / Add User button and the footer.
// Member rows are rebuilt only when what they show has changed.
class ProjectSharingSection : public QWidget {
    Q_OBJECT
public:
    ProjectSharingSection(ProjectSettingsModel& model, QWidget* parent = nullptr);

    void sync();
    QPushButton* shareButton() const { return m_share; }
    QLabel* footer() const { return m_footer; }

signals:
    void removeRequested(const SharedProjectMember& member);

protected:
    bool event(QEvent* event) override;

private:
    struct Shown {
        QList<SharedProjectMember> members;
        bool owner = false;
        bool operator==(const Shown&) const = default;
    };
    static bool sameRows(const Shown& a, const Shown& b);
    void rebuildRows(const Shown& shown);
    void updateRights(const Shown& shown);
    QWidget* memberRow(const SharedProjectMember& member, bool owner);
    void applyColors();

    ProjectSettingsModel& m_model;
    FormSection* m_section = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QPushButton* m_share = nullptr;
    QWidget* m_shareHolder = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_footer = nullptr;
    std::optional<Shown> m_shown;
    QList<QPointer<PermissionCheckboxRow>> m_rights;
};

} // namespace mk
