#include "ui/components/FormSection.h"

#include "ui/components/AppearanceColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mk {

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header.toUpper(), this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setContentsMargins(kRowPaddingH, 0, kRowPaddingH, 0);
        QFont f = m_header->font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        m_header->setFont(f);
        layout->addWidget(m_header);
    }
    m_card = new QFrame(this);
    m_card->installEventFilter(this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_card);
    applyColors();
}

QString FormSection::headerText() const
{
    return m_header ? m_header->text() : QString();
}

QWidget* FormSection::addRow(QWidget* row)
{
    // Padded by a holder: controls such as check boxes draw without regard
    // to their own contents margins.
    auto* holder = new QWidget(m_card);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    h->addWidget(row);
    m_rows->addWidget(holder);
    holder->installEventFilter(this);
    // A row hidden itself hides its holder too, so no padded empty row and
    // no stray hairline stay behind.
    row->installEventFilter(this);
    if (row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden())
        holder->hide();
    return holder;
}

bool FormSection::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

bool FormSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::Paint) {
        const AppearanceColors c = AppearanceColors::of(this);
        QPainter p(m_card);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(m_card->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(path, c.cardFill);
        p.setPen(QPen(c.cardOutline, 1));
        p.drawPath(path);
        // Hairlines between the visible rows.
        bool first = true;
        for (int i = 0; i < m_rows->count(); ++i) {
            QWidget* w = m_rows->itemAt(i)->widget();
            if (!w || !w->isVisible())
                continue;
            if (!first)
                p.drawLine(QPointF(kRowPaddingH, w->y() + 0.5), QPointF(m_card->width() - kRowPaddingH, w->y() + 0.5));
            first = false;
        }
        return false;
    }
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        // Sent only when the row itself is shown or hidden, whatever its
        // holder's state.
        // Only a row still in its holder speaks for it; one taken out
        // (replaced by another) no longer does.
        auto* row = static_cast<QWidget*>(watched);
        QWidget* holder = row->parentWidget();
        if (holder && holder->parentWidget() == m_card && holder->layout() && holder->layout()->indexOf(row) >= 0)
            holder->setVisible(event->type() == QEvent::ShowToParent);
    }
    if (watched != m_card && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_card->update();
    return QWidget::eventFilter(watched, event);
}

void FormSection::applyColors()
{
    if (!m_header)
        return;
    QPalette pal = m_header->palette();
    pal.setColor(QPalette::WindowText, AppearanceColors::of(this).secondaryText);
    m_header->setPalette(pal);
}

} // namespace mk
