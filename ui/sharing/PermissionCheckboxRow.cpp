/*
 * Draws a member's four permission flags as checkboxes and reports clicks on them. The box index
 * ties everything together: the same number picks the entry in labels(), the flag read by flag()
 * and the flag flipped by toggled(), so those three must change together. A click doesn't turn its
 * box; it hands a flipped copy of the permissions to the callback, and the box follows once
 * setMember() brings the new values and sync() copies them into the boxes.
 */
#include "ui/sharing/PermissionCheckboxRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"

#include <QHBoxLayout>
#include <QPainter>

namespace mk {

namespace {

constexpr int kSymbolSize = 14;
constexpr int kGap = 4;
constexpr int kLabelSize = 11;

// Shared by sizeHint() and paintEvent(), so the text is drawn in the font it was measured in.
QFont labelFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(kLabelSize);
    f.setWeight(QFont::Medium);
    return f;
}

bool flag(const SharingPermissions& p, int index)
{
    switch (index) {
    case 0: return p.canView;
    case 1: return p.canAdd;
    case 2: return p.canEdit;
    default: return p.canComplete;
    }
}

} // namespace

PermissionBox::PermissionBox(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// This flag is separate from QAbstractButton's checked state, so a click alone leaves the box as
// it was.
void PermissionBox::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

// A new box is editable already, with the cursor its constructor set, so a first setEditable(true)
// returns early.
void PermissionBox::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    setEnabled(editable);
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// For a text 40 px wide and a font 13 px high this gives 14 + 4 + 40 + 1 = 59 by max(14, 13) + 2 =
// 16.
QSize PermissionBox::sizeHint() const
{
    const QFontMetrics fm(labelFont(this));
    return {kSymbolSize + kGap + fm.horizontalAdvance(text()) + 1, std::max(kSymbolSize, fm.height()) + 2};
}

void PermissionBox::paintEvent(QPaintEvent*)
{
    const ColorRoles c = ColorRoles::of(this);
    QColor symbol = m_on ? c.accentMark() : c.secondaryText();
    QColor label = m_on ? c.primaryText() : c.secondaryText();
    if (!m_editable) {
        // Read-only: everything at half strength, except a set label, which
        // keeps the quieter text colour.
        symbol = ColorRoles::withOpacity(symbol, 0.5);
        label = m_on ? c.quietText() : ColorRoles::withOpacity(label, 0.5);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: in a box 20 px high the symbol starts at (20 - 14) / 2 = 3.
    const QRectF box(0, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
    IconProvider::shared().paint(p, box, m_on ? u"checkmark.square.fill" : u"square", symbol);
    p.setFont(labelFont(this));
    p.setPen(label);
    p.drawText(QRect(kSymbolSize + kGap, 0, width() - kSymbolSize - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

PermissionCheckboxRow::PermissionCheckboxRow(const SharedProjectMember& member, bool isEditable, OnUpdate onUpdate,
                                             QWidget* parent)
    : QWidget(parent), m_member(member), m_editable(isEditable), m_onUpdate(std::move(onUpdate))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < labels().size(); ++i) {
        auto* box = new PermissionBox(labels().at(i), this);
        connect(box, &QAbstractButton::clicked, this, [this, i] {
            // Built from the flags on screen, not from any pending change.
            if (m_editable && m_onUpdate)
                m_onUpdate(toggled(m_member.permissions, i));
        });
        row->addWidget(box);
        m_boxes.append(box);
    }
    row->addStretch(1);
    // Comes last, since it walks m_boxes, which the loop above fills.
    sync();
}

const QStringList& PermissionCheckboxRow::labels()
{
    static const QStringList names{QStringLiteral("View"), QStringLiteral("Add"), QStringLiteral("Edit"),
                                   QStringLiteral("Mark Done")};
    return names;
}

QString PermissionCheckboxRow::identifier(const QString& label)
{
    return QStringLiteral("component_button_permission") + withoutSpaces(label);
}

// Works on a copy and leaves the argument alone. With only canView set, index 1 returns canView
// and canAdd set; an index outside 0 to 2 flips canComplete, matching flag().
SharingPermissions PermissionCheckboxRow::toggled(const SharingPermissions& permissions, int index)
{
    SharingPermissions p = permissions;
    switch (index) {
    case 0: p.canView = !p.canView; break;
    case 1: p.canAdd = !p.canAdd; break;
    case 2: p.canEdit = !p.canEdit; break;
    default: p.canComplete = !p.canComplete; break;
    }
    return p;
}

void PermissionCheckboxRow::setMember(const SharedProjectMember& member)
{
    m_member = member;
    sync();
}

void PermissionCheckboxRow::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    sync();
}

void PermissionCheckboxRow::sync()
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        PermissionBox* box = m_boxes.at(i);
        box->setOn(flag(m_member.permissions, i));
        box->setEditable(m_editable);
        // Only the clickable form carries an identifier.
        const QString id = m_editable ? identifier(labels().at(i)) : QString();
        // An empty name clears the identifier left from an earlier editable state; the accessible
        // name stays in both forms.
        box->setObjectName(id);
        box->setAccessibleName(labels().at(i));
    }
}

} // namespace mk
