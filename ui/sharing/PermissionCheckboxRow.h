#pragma once

#include "models/SharedProjectMember.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

namespace mk {

// One permission flag as a box and its label. Editable boxes are buttons
// with an accessibility identifier; read-only boxes are dimmed and inert.
class PermissionBox : public QAbstractButton {
    Q_OBJECT
public:
    PermissionBox(const QString& label, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
    bool m_editable = true;
};

// A member's four permission flags, "View", "Add", "Edit" and "Mark Done".
// It keeps no state: it shows the member it was last given, and a click on
// an editable box hands the member's permissions with only that flag
// flipped to `onUpdate`, once.
class PermissionCheckboxRow : public QWidget {
    Q_OBJECT
public:
    using OnUpdate = std::function<void(const SharingPermissions&)>;

    PermissionCheckboxRow(const SharedProjectMember& member, bool isEditable, OnUpdate onUpdate,
                          QWidget* parent = nullptr);

    void setMember(const SharedProjectMember& member);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    const QList<PermissionBox*>& boxes() const { return m_boxes; }

    // The labels in order, and the identifier of an editable box.
    static const QStringList& labels();
    static QString identifier(const QString& label);
    // The member's permissions with the flag of box `index` flipped.
    static SharingPermissions toggled(const SharingPermissions& permissions, int index);

private:
    void sync();

    SharedProjectMember m_member;
    bool m_editable;
    OnUpdate m_onUpdate;
    QList<PermissionBox*> m_boxes;
};

} // namespace mk
