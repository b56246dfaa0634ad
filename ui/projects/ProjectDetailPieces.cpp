/*
 * Paints the rows that make up a friend's shared-inbox section: the section header, the toggle for
 * its completed tasks, and a plain line for a section with nothing in it. The two buttons keep the
 * counts and flags they were constructed with and have no setters, so a changed count or a flipped
 * section needs a new widget. A click changes nothing here; the owner reacts to the base button's
 * clicked signal. Each button's size hint and paint code rely on the same margins, so the two must
 * be changed together.
 */
#include "ui/projects/ProjectDetailPieces.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/ProjectChoiceName.h"

#include <QLabel>
#include <QPainter>

namespace mk {

// ---- header ----

InboxSectionHeader::InboxSectionHeader(const QString& friendName, int openCount, int doneCount, bool collapsed,
                                       QWidget* parent)
    : QAbstractButton(parent), m_name(friendName), m_open(openCount), m_done(doneCount), m_collapsed(collapsed)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(titleText());
}

QString InboxSectionHeader::titleText() const
{
    return sharedInboxName(m_name);
}

QString InboxSectionHeader::openText() const
{
    // A zero count gives an empty string, which paintEvent takes as nothing to draw.
    return m_open > 0 ? QStringLiteral("(%1)").arg(m_open) : QString();
}

QString InboxSectionHeader::doneText() const
{
    return m_done > 0 ? QStringLiteral("%1 done").arg(m_done) : QString();
}

QSize InboxSectionHeader::sizeHint() const
{
    // The 24 above and 8 below are the insets paintEvent takes off the rect, which leaves one
    // title line between them.
    return {200, 24 + QFontMetrics(pixelFont(font(), 14, QFont::DemiBold)).height() + 8};
}

void InboxSectionHeader::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect line = rect().adjusted(16, 24, -16, -8);
    const IconProvider& icons = IconProvider::shared();
    int x = line.left();
    const int mid = line.center().y();
    icons.icon(m_collapsed ? "chevron.right" : "chevron.down", c.emphasis, 12).paint(&p, x, mid - 6, 12, 12);
    x += 12 + 6;
    icons.icon("tray.2.fill", c.emphasis, 14).paint(&p, x, mid - 7, 14, 14);
    x += 14 + 6;
    p.setPen(c.emphasis);
    const QFont title = pixelFont(font(), 14, QFont::DemiBold);
    p.setFont(title);
    const QString done = doneText();
    const QFont small = pixelFont(font(), 12);
    const int doneWidth = done.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(done) + 6;
    // The name gives way when space runs short: 40 pixels stay free for the open count and
    // doneWidth for the trailing text. At 200 wide with nothing done, x is 54 and line.right() is
    // 183, so the name gets 183 - 54 - 0 - 40 = 89. The floor of 0 covers widgets too narrow for
    // this.
    const QString name = QFontMetrics(title).elidedText(titleText(), Qt::ElideRight,
                                                        std::max(0, line.right() - x - doneWidth - 40));
    p.drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += QFontMetrics(title).horizontalAdvance(name) + 6;
    if (!openText().isEmpty()) {
        p.setFont(pixelFont(font(), 13));
        p.drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignVCenter | Qt::AlignLeft, openText());
    }
    if (!done.isEmpty()) {
        p.setFont(small);
        p.setPen(c.secondaryText);
        p.drawText(line, Qt::AlignVCenter | Qt::AlignRight, done);
    }
}

// ---- completed toggle ----

InboxCompletedToggle::InboxCompletedToggle(int count, bool shown, QWidget* parent)
    : QAbstractButton(parent), m_count(count), m_shown(shown)
{
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("Completed (%1)").arg(count));
    setAccessibleName(text());
}

QSize InboxCompletedToggle::sizeHint() const
{
    return {160, 8 + QFontMetrics(pixelFont(font(), 12)).height() + 4};
}

void InboxCompletedToggle::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect line = rect().adjusted(16, 8, -16, -4);
    IconProvider::shared()
        .icon(m_shown ? "chevron.down" : "chevron.right", c.secondaryText, 10)
        .paint(&p, line.left(), line.center().y() - 5, 10, 10);
    p.setPen(c.secondaryText);
    p.setFont(pixelFont(font(), 12));
    // The 16 covers the 10 pixel chevron and a gap of 6.
    p.drawText(line.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- empty section ----

QWidget* makeInboxNoTasksLine(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("No tasks"), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 12, 0, 12);
    label->setFont(pixelFont(label->font(), 14));
    // The colour is taken from the parent at creation; HexArgb keeps its alpha, which the default
    // name format would drop.
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppearanceColors::of(parent).secondaryText.name(QColor::HexArgb)));
    return label;
}

} // namespace mk
