#include "ui/inputbar/InputBarDock.h"

#include "ui/components/ThemedBackground.h"
#include "ui/inputbar/TaskInputBar.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace mk {

namespace {

int heightAt(const QWidget* w, int width)
{
    if (w->isHidden())
        return 0;
    const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::clamp(wanted, w->minimumHeight(), w->maximumHeight());
}

} // namespace

InputBarDock::InputBarDock(QWidget* slot, QList<QWidget*> stack, TaskInputBar* bar, QWidget* background)
    : QObject(slot), m_slot(slot), m_stack(std::move(stack)), m_bar(bar)
{
    Q_ASSERT(!m_stack.isEmpty() && m_stack.last() == bar);
    // The slot is only room: the stack over it takes the pointer.
    m_slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slot->setFixedHeight(0);
    m_slot->lower();
    m_slot->installEventFilter(this);
    // Laid out by the column after the widgets inside it are: its layout
    // request is where a footer that grew is seen.
    m_slot->parentWidget()->installEventFilter(this);
    for (QWidget* w : std::as_const(m_stack)) {
        // Opaque over the content they cover: what lies under them is not
        // drawn first, and does not show through.
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        ThemedBackground::applyAs(w, background);
        w->raise();
    }
    connect(bar, &TaskInputBar::heightSettled, this, &InputBarDock::place);
}

bool InputBarDock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == m_slot)
            place();
        break;
    case QEvent::LayoutRequest:
        if (watched != m_slot)
            place();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void InputBarDock::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const int width = m_slot->width();
    QList<int> heights;
    int total = 0;
    for (const QWidget* w : std::as_const(m_stack)) {
        heights.append(heightAt(w, width));
        total += heights.last();
    }
    const int overhang = std::max(0, heights.last() - (m_bar->isHidden() ? 0 : m_bar->restingHeight()));
    const int resting = total - overhang;
    if (m_slot->minimumHeight() != resting || m_slot->maximumHeight() != resting) {
        // The stack at rest changed (a footer grew, say): the column makes
        // room now, before anything paints.
        m_slot->setFixedHeight(resting);
        if (QLayout* column = m_slot->parentWidget()->layout())
            column->activate();
    }
    int y = m_slot->geometry().bottom() + 1 - total;
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        QWidget* w = m_stack[i];
        const QRect r(m_slot->x(), y, width, heights[i]);
        const QRect was = w->geometry();
        if (was != r)
            w->setGeometry(r);
        // The background a widget paints depends on where it stands: one
        // that moved is drawn again rather than have its old pixels moved.
        if (was.topLeft() != r.topLeft())
            w->update();
        y += heights[i];
    }
    m_placing = false;
    if (overhang != m_overhang) {
        m_overhang = overhang;
        emit overhangChanged(overhang);
    }
}

} // namespace mk
