/*
 * Adds a choice of permission level to the friend picker and shares a template at the chosen
 * level. The constructor builds one row for each entry of allCases, a click stores the level in
 * m_selected, and addMember turns it into permissions for the sharing store. The rows in m_levels
 * and the entries of allCases are matched by position, so both must keep the same order.
 */
#include "ui/sharing/TemplateFriendPickerView.h"

#include "ui/components/Identifier.h"
#include "ui/sharing/PermissionLevelRow.h"
#include "ui/sharing/SharingStore.h"

#include <QVBoxLayout>

namespace mk {

// Full access comes first and read-only second; this is also the order of the rows on screen.
const QList<TemplateFriendPickerView::TemplatePermissionLevel>& TemplateFriendPickerView::allCases()
{
    static const QList<TemplatePermissionLevel> cases{TemplatePermissionLevel::full, TemplatePermissionLevel::readOnly};
    return cases;
}

// The text is the row's title, the end of its identifier and the key that level() looks up, so
// rewording it changes all three.
QString TemplateFriendPickerView::rawValue(TemplatePermissionLevel level)
{
    return level == TemplatePermissionLevel::full ? QStringLiteral("Full Access") : QStringLiteral("Read Only");
}

// The match is exact, including case: "Read Only" gives readOnly, while "read only" gives nullopt.
std::optional<TemplateFriendPickerView::TemplatePermissionLevel> TemplateFriendPickerView::level(const QString& raw)
{
    for (TemplatePermissionLevel l : allCases())
        if (rawValue(l) == raw)
            return l;
    return std::nullopt;
}

// Whatever is not full becomes view-only, so a new level would need its own case here, in rawValue
// and in the constructor's row texts.
SharingPermissions TemplateFriendPickerView::permissions(TemplatePermissionLevel level)
{
    return level == TemplatePermissionLevel::full ? SharingPermissions::all() : SharingPermissions::viewOnly();
}

TemplateFriendPickerView::TemplateFriendPickerView(SharingScreenServices services, TaskTemplate t,
                                                   QSet<QString> existingMemberIds, QWidget* parent)
    : FriendPickerSheet(std::move(services), std::move(existingMemberIds),
                        {QStringLiteral("templateFriendPicker_button_"), QStringLiteral("Everyone is already added"),
                         QStringLiteral("Failed to add person")},
                        parent),
      m_template(std::move(t))
{
    setObjectName(QStringLiteral("templateFriendPicker"));
    auto* levels = new QWidget(this);
    auto* column = new QVBoxLayout(levels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (TemplatePermissionLevel l : allCases()) {
        const bool full = l == TemplatePermissionLevel::full;
        auto* row = identified(
            new PermissionLevelRow(
                full ? QStringLiteral("pencil.circle.fill") : QStringLiteral("eye.circle.fill"), rawValue(l),
                full ? QStringLiteral("Can edit template items") : QStringLiteral("Can apply template only"), levels),
            QStringLiteral("templateFriendPicker_button_permission_") + rawValue(l));
        // The level is captured by value, since the loop variable is gone by the time a row is
        // clicked.
        connect(row, &QAbstractButton::clicked, this, [this, l] { setSelectedPermission(l); });
        column->addWidget(row);
        m_levels.append(row);
    }
    addLeadingSection(QStringLiteral("Permission Level"), levels);
    // Called after the loop because it marks only rows already in m_levels. Going through the
    // setter keeps the marked row and m_selected in step.
    setSelectedPermission(TemplatePermissionLevel::full);
}

// Marks exactly one row and clears the other: for readOnly, row 0 is compared with full and
// cleared, and row 1 is marked.
void TemplateFriendPickerView::setSelectedPermission(TemplatePermissionLevel level)
{
    m_selected = level;
    for (int i = 0; i < m_levels.size(); ++i)
        m_levels.at(i)->setSelected(allCases().at(i) == level);
}

QCoro::Task<bool> TemplateFriendPickerView::addMember(Friend f)
{
    // The level as it stands when the add starts.
    return sharing().addMemberToTemplate(m_template, f.userId, f.displayName, f.email, permissions(m_selected));
}

// The base recolours its own part first, then each level row is told to do the same.
void TemplateFriendPickerView::applyColors()
{
    FriendPickerSheet::applyColors();
    for (PermissionLevelRow* row : m_levels)
        row->applyColors();
}

} // namespace mk
