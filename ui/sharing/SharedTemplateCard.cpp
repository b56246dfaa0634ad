/*
 * Shows one TemplateCardContent as a card: a sentence on its sharing, the members, and the add and
 * stop buttons. setContent() stores the content, picks the sentence, decides what is visible and
 * ends in applyLooks(), which also recolours the member rows. Clicks and remove requests leave as
 * signals, so the card changes only when new content is set.
 */
#include "ui/sharing/SharedTemplateCard.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/sharing/KeyedWidgets.h"
#include "ui/sharing/SharingActionButton.h"
#include "ui/sharing/SharingBadge.h"
#include "ui/sharing/TemplateMemberRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mk {

namespace {

// The label starts empty; its text is set later. Word wrap lets a long sentence grow in height and
// not widen the card.
QLabel* sentenceLabel(QWidget* parent)
{
    QLabel* label = makePlainLabel(QString(), 13, QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

SharedTemplateCard::SharedTemplateCard(const TemplateCardContent& content, QWidget* parent)
    : SharingCard(QStringLiteral("templateShareManagement_button_expandTemplate_") + content.id, parent)
{
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    m_sentence = sentenceLabel(body());
    column->addWidget(m_sentence);
    m_noOne = sentenceLabel(body());
    m_noOne->setText(QStringLiteral("No one else has access yet."));
    column->addWidget(m_noOne);
    m_rowsHolder = new QWidget(body());
    auto* rows = new QVBoxLayout(m_rowsHolder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    column->addWidget(m_rowsHolder);
    m_add = identified(new SharingActionButton(body()),
                       QStringLiteral("templateShareManagement_button_addUser_") + content.id);
    m_stop = identified(new SharingActionButton(body()),
                        QStringLiteral("templateShareManagement_button_stopSharing_") + content.id);
    for (SharingActionButton* b : {m_add, m_stop}) {
        // Takes away the button's default padding of 16 and 12 pixels, so that icon and title line
        // up with the sentence at the left edge of the column.
        b->setPadding({});
        column->addWidget(b, 0, Qt::AlignLeft);
    }
    connect(m_add, &QAbstractButton::clicked, this, &SharedTemplateCard::addClicked);
    connect(m_stop, &QAbstractButton::clicked, this, &SharedTemplateCard::stopClicked);
    placeBadgeAtEnd();
    // The rows are made here first. setContent() then compares the members with an equal list and
    // does not sync the rows a second time.
    m_content = content;
    syncRows();
    setContent(content);
}

void SharedTemplateCard::setContent(const TemplateCardContent& content)
{
    // Compared before m_content is replaced, as the old members are gone afterwards.
    const bool rowsChanged = content.members != m_content.members;
    m_content = content;
    setHeader(content.symbol, content.name, QString::number(content.itemCount) + QStringLiteral(" items"));
    setExpanded(content.expanded);
    // Three cases: the user's own template that is shared, the user's own that is private, and one
    // shared by somebody else, whose owner is named in the sentence.
    if (content.ownerManaged) {
        m_sentence->setText(
            content.isShared
                ? QStringLiteral("People you add can use this template in Inbox or any project.")
                : QStringLiteral(
                      "This template is private. Share it directly so anyone you add can apply it anywhere."));
    } else {
        m_sentence->setText(
            QStringLiteral("Shared by %1. You can apply this template anywhere, but only the owner can manage sharing.")
                .arg(content.ownerName));
    }
    // The user's own private template lists nobody; a template of another owner lists its members
    // whatever isShared says. An own, shared template with 0 members shows the "No one else" label
    // and hides the rows holder.
    const bool listsMembers = content.ownerManaged ? content.isShared : true;
    m_noOne->setVisible(content.ownerManaged && content.isShared && content.members.isEmpty());
    if (rowsChanged)
        syncRows();
    // Must follow syncRows(), because it asks whether any rows exist now.
    m_rowsHolder->setVisible(listsMembers && !m_rows.isEmpty());
    m_add->setVisible(content.ownerManaged);
    // While the content is active, both buttons are disabled, so no second action can be started
    // from this card.
    m_add->setEnabled(!content.isActive);
    m_stop->setVisible(content.ownerManaged && content.isShared);
    m_stop->setEnabled(!content.isActive);
    applyLooks();
}

QList<TemplateMemberRow*> SharedTemplateCard::memberRows() const
{
    QList<TemplateMemberRow*> rows;
    for (const auto& [id, row] : m_rows)
        rows.append(row);
    return rows;
}

void SharedTemplateCard::syncRows()
{
    syncKeyedWidgets<TemplateMemberRow, SharedProjectMember>(
        m_rows, static_cast<QVBoxLayout*>(m_rowsHolder->layout()), m_content.members,
        [](const SharedProjectMember& m) { return m.userId; },
        [this](const SharedProjectMember& m) {
            // Only the owner's cards remove people; a card keeps its section.
            auto* row = new TemplateMemberRow(m, m_content.ownerManaged, m_rowsHolder);
            connect(row, &TemplateMemberRow::removeRequested, this, &SharedTemplateCard::removeRequested);
            return row;
        },
        [](TemplateMemberRow* row, const SharedProjectMember& m) {
            // An unchanged member is skipped, which spares its row a needless update.
            if (!(row->member() == m))
                row->setMember(m);
        });
}

void SharedTemplateCard::applyLooks()
{
    const ColorRoles c = ColorRoles::of(this);
    // The wording of the badge itself chooses the colours: "Private" gives the muted pill, any
    // other text the accent one. If that text is changed where the content is made, this
    // comparison must change with it.
    const bool isPrivate = m_content.badgeText == QStringLiteral("Private");
    SharingBadge::Look pill;
    pill.text = m_content.badgeText;
    pill.textColor = isPrivate ? c.secondaryText() : c.accentMark();
    pill.fill = isPrivate ? ColorRoles::withOpacity(c.cardBorder(), 0.35) : c.accent(0.12);
    pill.cornerRadius = -1;
    pill.paddingH = 8;
    pill.paddingV = 4;
    pill.weight = QFont::Medium;
    badge()->setLook(pill);
    badge()->show();
    ColorRoles::setTextColor(m_sentence, c.quietText());
    ColorRoles::setTextColor(m_noOne, c.secondaryText());
    m_add->setLook(QStringLiteral("plus.circle.fill"), 14,
                   m_content.isShared ? QStringLiteral("Add User") : QStringLiteral("Share Template"), c.accent(),
                   m_content.isActive);
    // While active, the empty symbol leaves the stop button with its title alone, and the spinner
    // appears on the add button only.
    m_stop->setLook(m_content.isActive ? QString() : QStringLiteral("person.slash.fill"), 14,
                    QStringLiteral("Stop Sharing"), ColorRoles::withOpacity(ColorRoles::systemRed(), 0.85), false);
    // The rows do not depend on setContent() for their colours: an environment change reaches them
    // through this loop too.
    for (const auto& [id, row] : m_rows)
        row->applyColors();
}

bool SharedTemplateCard::event(QEvent* event)
{
    // Besides the card's own labels and pill, this refreshes the member rows through applyLooks().
    if (event->type() == environmentChangeEventType())
        applyLooks();
    return SharingCard::event(event);
}

} // namespace mk
