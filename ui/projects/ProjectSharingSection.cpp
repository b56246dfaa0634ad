/*
 * Keeps the sharing controls in step with ProjectSettingsModel. Data flows through sync(), which
 * takes a snapshot of the members and the ownership, compares it with m_shown and then rebuilds
 * the member rows, updates their permission boxes in place or leaves them alone; the button,
 * spinner and footer are set again on each call. Clicks on the share button and the permission
 * boxes go straight to the model, while a removal is emitted as a signal for the owner of this
 * widget to handle. An environment change drops the snapshot, so that the rows are built again
 * with the new colours.
 */
#include "ui/projects/ProjectSharingSection.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/FlatButton.h"
#include "ui/components/FormSection.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/projects/ProjectSettingsModel.h"
#include "ui/sharing/MemberAvatar.h"
#include "ui/sharing/PermissionCheckboxRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

// Builds the fixed widgets once and leaves their content to sync(). The model is held by
// reference, so it has to outlive this widget.
ProjectSharingSection::ProjectSharingSection(ProjectSettingsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_section = new FormSection(QStringLiteral("Sharing"), this);
    m_rows = new QWidget(m_section);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    // sync() shows and hides the widget returned here, not m_rows itself.
    m_rowsHolder = m_section->addRow(m_rows);

    auto* shareRow = new QWidget(m_section);
    auto* h = new QHBoxLayout(shareRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    m_spinner = new BusySpinner(Qt::white, 14, shareRow);
    h->addWidget(m_spinner);
    // Created without text, because the label depends on the model and is set in sync().
    m_share = newFlatButton(QString(), QStringLiteral("projectSettings_button_shareOrAddUser"), shareRow);
    m_share->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;padding:0;}"));
    h->addWidget(m_share);
    h->addStretch(1);
    m_shareHolder = m_section->addRow(shareRow);
    connect(m_share, &QPushButton::clicked, &m_model, &ProjectSettingsModel::shareOrAddUser);
    column->addWidget(m_section);

    m_footer = makePlainLabel(QString(), 12, QFont::Normal, this);
    m_footer->setObjectName(QStringLiteral("projectSettings_text_sharingFooter"));
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(FormSection::kRowPaddingH, 0, FormSection::kRowPaddingH, 0);
    column->addWidget(m_footer);
    // Has to come last: sync() uses the holders, the button, the spinner and the footer made
    // above.
    sync();
}

void ProjectSharingSection::sync()
{
    // A project that is not shared yields an empty list without asking the model for members, and
    // the empty list hides the rows further down.
    const bool shared = m_model.project().isShared;
    Shown shown{shared ? m_model.shownMembers() : QList<SharedProjectMember>{}, m_model.iAmOwner()};
    // There are three outcomes. With no snapshot yet, or with different people, names, e-mails or
    // ownership, the rows are rebuilt; if only something else in a member differs, such as a
    // permission, the boxes are updated; an equal snapshot touches no row.
    if (!m_shown || !sameRows(*m_shown, shown))
        rebuildRows(shown);
    else if (!(*m_shown == shown))
        updateRights(shown);
    m_rowsHolder->setVisible(!shown.members.isEmpty());
    m_shareHolder->setVisible(m_model.showsShareButton());
    m_share->setText(m_model.shareButtonText());
    // The button is disabled while sharing runs, so a second click cannot start it again.
    m_share->setEnabled(!m_model.sharingInProgress());
    m_spinner->setVisible(m_model.sharingInProgress());
    m_footer->setText(m_model.sharingFooter());
    applyColors();
}

// Compares only what the row layout is built from: the owner flag decides on the remove button,
// the rest on the labels. Order counts too, so the same two members swapped give false. The sizes
// are compared first, which keeps b.members.at(i) in range in the loop.
bool ProjectSharingSection::sameRows(const Shown& a, const Shown& b)
{
    if (a.owner != b.owner || a.members.size() != b.members.size())
        return false;
    for (qsizetype i = 0; i < a.members.size(); ++i) {
        const SharedProjectMember& x = a.members.at(i);
        const SharedProjectMember& y = b.members.at(i);
        if (x.userId != y.userId || x.displayName != y.displayName || x.email != y.email)
            return false;
    }
    return true;
}

// A click changes one member's flags: the boxes follow in place, so the
// focus stays on the box just clicked.
void ProjectSharingSection::updateRights(const Shown& shown)
{
    m_shown = shown;
    // Members and boxes are matched by index, which works because memberRow() appended the boxes
    // in member order and sameRows() has found that order unchanged. A QPointer turns null once
    // its widget is destroyed, hence the check.
    for (qsizetype i = 0; i < shown.members.size() && i < m_rights.size(); ++i)
        if (m_rights.at(i))
            m_rights.at(i)->setMember(shown.members.at(i));
}

void ProjectSharingSection::rebuildRows(const Shown& shown)
{
    m_shown = shown;
    // The old rows live until the event loop deletes them, so their pointers would not be null
    // yet. Without this, the new boxes would be appended behind the old ones and updateRights()
    // would address the wrong rows.
    m_rights.clear();
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // The row's own remove button may be the sender of this rebuild.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // deleted separately.
        delete item;
    }
    for (const SharedProjectMember& m : shown.members)
        m_rowsLayout->addWidget(memberRow(m, shown.owner));
}

// Builds one row and appends its permission boxes to m_rights, so it must run once per member and
// in list order.
QWidget* ProjectSharingSection::memberRow(const SharedProjectMember& member, bool owner)
{
    const ColorRoles c = ColorRoles::of(this);
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("projectSettings_row_member_") + member.userId);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new MemberAvatar(member.displayName, 28, 11, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = makePlainLabel(member.displayName, 14, QFont::Medium, row);
    name->setObjectName(QStringLiteral("projectSettings_text_memberName"));
    ColorRoles::setTextColor(name, c.primaryText());
    texts->addWidget(name);
    // A missing or an empty address adds no label, leaving the name alone beside the avatar.
    if (member.email && !member.email->isEmpty()) {
        auto* mail = makePlainLabel(*member.email, 11, QFont::Normal, row);
        mail->setObjectName(QStringLiteral("projectSettings_text_memberEmail"));
        ColorRoles::setTextColor(mail, c.secondaryText());
        texts->addWidget(mail);
    }
    line->addLayout(texts, 1);
    if (owner) {
        auto* remove = identified(new QToolButton(row), QStringLiteral("projectSettings_button_removeMember"),
                                  QStringLiteral("Remove ") + member.displayName);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(IconProvider::shared().icon(u"xmark.circle.fill",
                                                    ColorRoles::withOpacity(ColorRoles::systemRed(), 0.6), 16));
        remove->setToolTip(plainToolTip(QStringLiteral("Remove ") + member.displayName));
        // Captures the member by value, as the reference points into a list local to the sync()
        // call that built the row.
        connect(remove, &QToolButton::clicked, this, [this, member] { emit removeRequested(member); });
        line->addWidget(remove);
    }
    v->addLayout(line);
    // Only the owner changes permissions; the sheet keeps them until Save.
    auto* rights = new PermissionCheckboxRow(
        member, owner, [this, member](const SharingPermissions& p) { m_model.changePermissions(member, p); }, row);
    rights->setObjectName(QStringLiteral("projectSettings_row_permissions"));
    rights->setContentsMargins(0, 2, 0, 0);
    v->addWidget(rights);
    m_rights.append(rights);
    return row;
}

bool ProjectSharingSection::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        // Row colours are fixed in memberRow() and applyColors() does not reach them. Without the
        // reset, sync() would find the same members and keep the rows in their old colours.
        m_shown.reset();
        sync();
    }
    return QWidget::event(event);
}

void ProjectSharingSection::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_footer, c.secondaryText());
    ColorRoles::setTextColor(m_share, c.accentMark());
    // The icon gives way to the spinner while sharing runs, so this depends on the model's state
    // as well as on the theme.
    m_share->setIcon(
        m_model.sharingInProgress() ? QIcon() : IconProvider::shared().icon(u"person.badge.plus", c.accentMark(), 16));
    m_spinner->setColor(c.accentMark());
}

} // namespace mk
