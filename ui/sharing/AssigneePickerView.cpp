/*
 * Shows people as rows to tick and keeps the result in two containers, ids in m_ids and names in
 * m_names. A click reaches toggleMember or clearAll, which change both containers together, call
 * sync to bring the rows, the footer and the Clear All section into line, and then emit
 * selectionChanged. The rows decide nothing: they are painted buttons that sync tells whether they
 * are picked. m_rows and m_members run in parallel by index, and sync depends on that.
 */
#include "ui/sharing/AssigneePickerView.h"

#include "platform/TextUtil.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/FormSection.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/components/SystemColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

namespace {

// The platform's accent, not the theme's: assignees read the same in every theme.
QColor systemAccent()
{
    // Read again at each paint, so a changed highlight colour shows with the next repaint.
    return QGuiApplication::palette().color(QPalette::Highlight);
}

// One member: avatar initial, name, "Owner" or "Member", and the mark.
class MemberToggle : public QAbstractButton {
public:
    MemberToggle(const SharedProjectMember& member, QWidget* parent)
        : QAbstractButton(parent),
          m_member(member),
          m_initial(TextUtil::graphemePrefix(member.displayName, 1).toUpper())
    {
        // Painted: heard by the member's name (a member without one by the
        // role shown in its place), "assigned" when picked.
        identified(this, QStringLiteral("assigneePicker_button_toggleMember_") + member.userId,
                   !member.displayName.trimmed().isEmpty() ? member.displayName
                   : member.isOwner                        ? QStringLiteral("Owner")
                                                           : QStringLiteral("Member"));
        setCursor(Qt::PointingHandCursor);
        // A click must not flip the row by itself. The mark changes through setPicked alone, so
        // the picker's id list stays the one source of what is ticked.
        setCheckable(false);
        setMinimumHeight(44);
    }
    // sync calls this on all rows after any change; the early return means that only rows whose
    // state differs are repainted and described anew.
    void setPicked(bool picked)
    {
        if (picked == m_picked)
            return;
        m_picked = picked;
        setAccessibleDescription(picked ? QStringLiteral("assigned") : QString());
        update();
    }
    bool picked() const { return m_picked; }
    QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorRoles c = ColorRoles::of(this);
        const QColor accent = systemAccent();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.fillRect(rect(), ColorRoles::withOpacity(c.primaryText(), 0.06));
        const QRectF avatar(0, (height() - 32) / 2.0, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(ColorRoles::withOpacity(accent, 0.15));
        p.drawEllipse(avatar);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(avatar, Qt::AlignCenter, m_initial);

        // In a row of 320 by 44 the avatar starts at y = 6, the text at x = 44 and the mark at x =
        // 300, y = 12. That leaves 320 - 44 - 12 - 20 = 244 pixels for the name, and a longer one
        // is elided.
        const int x = 32 + 12;
        const int markSide = 20;
        const int textWidth = width() - x - 12 - markSide;
        f.setBold(false);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(c.primaryText());
        const QFontMetrics nameMetrics(f);
        QFont caption = f;
        caption.setPixelSize(11);
        const QFontMetrics captionMetrics(caption);
        // Centres the two lines as one block: with line heights of, say, 16 and 14 in a row of 44,
        // the name starts at (44 - 16 - 14) / 2 = 7 and the caption at 23.
        const int top = (height() - nameMetrics.height() - captionMetrics.height()) / 2;
        p.drawText(QRect(x, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_member.displayName, Qt::ElideRight, textWidth));
        p.setFont(caption);
        p.setPen(c.secondaryText());
        p.drawText(QRect(x, top + nameMetrics.height(), textWidth, captionMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   m_member.isOwner ? QStringLiteral("Owner") : QStringLiteral("Member"));
        IconProvider::shared().paint(p, QRectF(width() - markSide, (height() - markSide) / 2.0, markSide, markSide),
                                     m_picked ? "checkmark.circle.fill" : "circle",
                                     m_picked ? accent : c.secondaryText());
    }

private:
    SharedProjectMember m_member;
    QString m_initial;
    bool m_picked = false;
};

} // namespace

// The given ids are not filtered by the members: an id without a row still counts in the footer
// and is reported with the rest until Clear All drops it.
AssigneePickerView::AssigneePickerView(QList<SharedProjectMember> members, QStringList selectedIds,
                                       QMap<QString, QString> selectedNames, QWidget* parent)
    : QDialog(parent), m_members(std::move(members)), m_ids(std::move(selectedIds)), m_names(std::move(selectedNames))
{
    setWindowTitle(QStringLiteral("Assign Task"));
    m_bar = new SheetBar(QStringLiteral("Assign Task"), QString(), QString(), QStringLiteral("Done"),
                         QStringLiteral("assigneePicker_button_done"), this);
    auto* layout = frameSheet(this, QStringLiteral("assigneePicker_view_sheet"), m_bar, kMinimumSize, kIdealSize,
                              kMaximumSize);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(16);

    auto* assignTo = new FormSection(QStringLiteral("Assign to"), content);
    for (const SharedProjectMember& member : m_members) {
        auto* row = new MemberToggle(member, assignTo);
        // The handler holds its own copy of the member, name included, so it depends on neither
        // the loop variable nor the list.
        connect(row, &QAbstractButton::clicked, this, [this, member] { toggleMember(member); });
        assignTo->addRow(row);
        m_rows.append(row);
    }
    m_footer = makePlainLabel(QString(), 12, QFont::Normal, content);
    m_footer->setObjectName(QStringLiteral("assigneePicker_text_footer"));
    m_footer->setContentsMargins(4, 0, 4, 0);
    auto* membersBlock = new QVBoxLayout;
    membersBlock->setSpacing(6);
    membersBlock->addWidget(assignTo);
    membersBlock->addWidget(m_footer);
    column->addLayout(membersBlock);

    // Clear All has a section to itself, so that sync can hide the whole block and leave no empty
    // section behind when nobody is picked.
    m_clearSection = new FormSection(QString(), content);
    m_clearAll = identified(new QPushButton(QStringLiteral("Clear All"), m_clearSection),
                            QStringLiteral("assigneePicker_button_clearAll"));
    m_clearAll->setFlat(true);
    m_clearAll->setAutoDefault(false);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    ColorRoles::setTextColor(m_clearAll, systemColors::red());
    m_clearSection->addRow(m_clearAll);
    column->addWidget(m_clearSection);
    column->addStretch(1);
    scroll->setWidget(content);
    // QScrollArea::setWidget switches the content's background fill on, so it has to be switched
    // off after that call; done earlier, it would be undone.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    connect(m_bar->primaryButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clearAll, &QPushButton::clicked, this, &AssigneePickerView::clearAll);
    applySheetPalette(this);
    ColorRoles::setTextColor(m_footer, ColorRoles::of(this).secondaryText());
    // Shows the initial picks without emitting selectionChanged, which is kept for changes made in
    // the sheet.
    sync();
}

QString AssigneePickerView::footerText(qsizetype pickedCount)
{
    if (pickedCount == 0)
        return QStringLiteral("No one assigned \u2014 visible to all members");
    return TextUtil::counted(pickedCount, QStringLiteral("member"), QStringLiteral("members")) +
           QStringLiteral(" assigned");
}

// Finds the row by its object name, made of the same prefix and user id that MemberToggle uses, so
// the two strings must change together. Returns null when no row has that id.
QAbstractButton* AssigneePickerView::memberButton(const QString& userId) const
{
    return findChild<QAbstractButton*>(QStringLiteral("assigneePicker_button_toggleMember_") + userId);
}

QPushButton* AssigneePickerView::doneButton() const
{
    return m_bar->primaryButton();
}

// Unticking removes all copies of the id, so one click is enough even if the initial list held it
// twice. Ticking again appends: from [a, b], a click on a leaves [b], and another gives [b, a],
// with the name taken afresh from the member.
void AssigneePickerView::toggleMember(const SharedProjectMember& member)
{
    if (m_ids.contains(member.userId)) {
        m_ids.removeAll(member.userId);
        m_names.remove(member.userId);
    } else {
        m_ids.append(member.userId);
        m_names.insert(member.userId, member.displayName);
    }
    sync();
    // Emitted last, so a listener that reads the sheet back finds the rows and footer already up
    // to date.
    emit selectionChanged(m_ids, m_names);
}

void AssigneePickerView::clearAll()
{
    m_ids.clear();
    m_names.clear();
    sync();
    emit selectionChanged(m_ids, m_names);
}

void AssigneePickerView::sync()
{
    // The constructor appends one MemberToggle per member, in order, and neither list changes
    // afterwards. So index i means the same person in both, and the static cast below holds;
    // another kind of button in m_rows would break it.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<MemberToggle*>(m_rows[i])->setPicked(m_ids.contains(m_members[i].userId));
    m_footer->setText(footerText(m_ids.size()));
    m_clearSection->setVisible(!m_ids.isEmpty());
}

// The rows look up their colours as they paint, but the sheet's palette and the footer's colour
// are stored values and have to be set again when the environment changes.
bool AssigneePickerView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applySheetPalette(this);
        ColorRoles::setTextColor(m_footer, ColorRoles::of(this).secondaryText());
    }
    return QDialog::event(event);
}

} // namespace mk
