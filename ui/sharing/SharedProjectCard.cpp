/*
 * Shows one ProjectCardContent as a card and reports clicks as signals, without changing anything
 * itself. setContent() is the single way in: it stores the content, sets the header, syncs the
 * member rows if needed and ends in applyLooks(), which derives badge and button looks from the
 * stored content. Signals from the member rows go out again with the project id added.
 */
#include "ui/sharing/SharedProjectCard.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/sharing/KeyedWidgets.h"
#include "ui/sharing/SharedProjectMemberRow.h"
#include "ui/sharing/SharingActionButton.h"
#include "ui/sharing/SharingBadge.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QVBoxLayout>

namespace mk {

// The child widgets are all made before setContent(), which uses them without null checks. The
// column order is member rows, then the stop button, then the add button.
SharedProjectCard::SharedProjectCard(const ProjectCardContent& content, QWidget* parent)
    : SharingCard(content.headerIdentifier, parent)
{
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rowsHolder = new QWidget(body());
    auto* rows = new QVBoxLayout(m_rowsHolder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_rowsHolder);
    m_stop = identified(new SharingActionButton(body()), content.stopIdentifier);
    m_add = identified(new SharingActionButton(body()), content.addIdentifier);
    column->addWidget(m_stop, 0, Qt::AlignHCenter);
    column->addWidget(m_add, 0, Qt::AlignHCenter);
    connect(m_stop, &QAbstractButton::clicked, this, &SharedProjectCard::stopClicked);
    connect(m_add, &QAbstractButton::clicked, this, &SharedProjectCard::addClicked);
    setContent(content);
}

void SharedProjectCard::setContent(const ProjectCardContent& content)
{
    // Worked out before m_content is overwritten, since afterwards both sides would be equal.
    // Going from two members to three gives true; a change of the expanded flag alone gives false
    // and leaves the rows untouched. Ownership counts as well, because the rows show or hide their
    // controls by it.
    const bool rowsChanged = content.members != m_content.members || content.iAmOwner != m_content.iAmOwner ||
                             content.memberProjectId != m_content.memberProjectId ||
                             m_rows.size() != content.members.size();
    // syncRows() and applyLooks() read m_content and not the argument, so it has to be stored
    // before they run.
    m_content = content;
    setHeader(content.symbol, content.title);
    setExpanded(content.expanded);
    if (rowsChanged)
        syncRows();
    m_stop->setVisible(content.showsStop);
    m_stop->setEnabled(content.stopEnabled);
    m_add->setVisible(content.showsAdd);
    m_add->setEnabled(content.addEnabled);
    applyLooks();
}

QList<SharedProjectMemberRow*> SharedProjectCard::memberRows() const
{
    QList<SharedProjectMemberRow*> rows;
    for (const auto& [id, row] : m_rows)
        rows.append(row);
    return rows;
}

void SharedProjectCard::syncRows()
{
    syncKeyedWidgets<SharedProjectMemberRow, SharedProjectMember>(
        m_rows, static_cast<QVBoxLayout*>(m_rowsHolder->layout()), m_content.members,
        [](const SharedProjectMember& m) { return m.userId; },
        [this](const SharedProjectMember& m) {
            auto* row = new SharedProjectMemberRow(m, m_content.iAmOwner, m_rowsHolder);
            // The project id is read from m_content when the signal is emitted, so a row that is
            // kept while the content changes still reports the current id.
            connect(row, &SharedProjectMemberRow::removeRequested, this,
                    [this](const QString& memberId) { emit removeRequested(m_content.memberProjectId, memberId); });
            connect(row, &SharedProjectMemberRow::permissionsChosen, this,
                    [this](const QString& memberId, const SharingPermissions& p) {
                        emit permissionsChosen(m_content.memberProjectId, memberId, p);
                    });
            return row;
        },
        [this](SharedProjectMemberRow* row, const SharedProjectMember& m) { row->setMember(m, m_content.iAmOwner); });
    // Without rows the holder is hidden, so that it takes no room above the buttons.
    m_rowsHolder->setVisible(!m_rows.isEmpty());
}

void SharedProjectCard::applyLooks()
{
    const ColorRoles c = ColorRoles::of(this);
    SharingBadge::Look look;
    // With Badge::none the look keeps its defaults and the badge is hidden below. With
    // Badge::count and a count of 3, the badge reads "3" in white on the accent colour at 80 %
    // opacity.
    switch (m_content.badge) {
    case ProjectCardContent::Badge::none: break;
    case ProjectCardContent::Badge::count:
        look.text = QString::number(m_content.count);
        look.textColor = Qt::white;
        look.fill = c.accent(0.8);
        look.cornerRadius = 8;
        look.paddingH = 6;
        look.paddingV = 2;
        break;
    case ProjectCardContent::Badge::shared:
        look.text = QStringLiteral("Shared");
        look.textColor = c.accentMark();
        break;
    case ProjectCardContent::Badge::personal:
        look.text = QStringLiteral("Personal");
        look.textColor = c.secondaryText();
        break;
    }
    badge()->setLook(look);
    badge()->setVisible(m_content.badge != ProjectCardContent::Badge::none);
    // The last argument puts the button's spinner in place of its icon while the action is under
    // way.
    m_stop->setLook(QStringLiteral("person.slash.fill"), 14, QStringLiteral("Stop Sharing"),
                    ColorRoles::withOpacity(ColorRoles::systemRed(), 0.8), m_content.stopBusy);
    m_add->setLook(QStringLiteral("plus.circle.fill"), 16, m_content.addText, c.accentMark(), m_content.addBusy);
}

bool SharedProjectCard::event(QEvent* event)
{
    // The colours were worked out for the earlier environment, so the looks have to be derived
    // again.
    if (event->type() == environmentChangeEventType())
        applyLooks();
    return SharingCard::event(event);
}

} // namespace mk
