/*
 * Wraps a row that slides sideways over a red strip with a trash symbol. An event filter on the
 * row and its descendants measures the drag and passes the distance to m_model, which gives the
 * offset and, at release, the decision to delete. Both the drag and the animation back to rest
 * move the row through showOffset. The widget itself deletes nothing: it emits deleteRequested,
 * from a swipe or from the context menu, and the row slides back either way.
 */
#include "ui/components/SwipeToDelete.h"

#include "ui/components/IconProvider.h"
#include "ui/components/SystemColors.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace mk {
namespace {

constexpr int kTrashSide = 16;
constexpr int kTrashInset = 24;
constexpr qreal kStripRadius = 12;
// Far enough off any row that no control counts a release there as on itself.
constexpr qreal kAway = 100000;

} // namespace

SwipeToDelete::SwipeToDelete(QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_settle(new QVariantAnimation(this))
{
    content->setParent(this);
    watch(content);
    connect(m_settle, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showOffset(value.toReal()); });
}

QSize SwipeToDelete::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

QSize SwipeToDelete::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

// The drag is watched on the row and everything inside it, without taking
// the events away from them.
void SwipeToDelete::watch(QWidget* widget)
{
    // Qt keeps one entry per filter object, so a widget watched twice still reports each event
    // once.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool SwipeToDelete::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Controls added to the row later are watched too, along with what they already hold.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(child);
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            // Global, because the row moves under the pointer: a position local to it would shift
            // with each step of the drag.
            m_pressGlobal = mouse->globalPosition();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed && (mouse->buttons() & Qt::LeftButton)) {
            // Otherwise a row still sliding back would be moved by the animation and the pointer
            // at once.
            m_settle->stop();
            m_model.pointerMoved(mouse->globalPosition() - m_pressGlobal);
            showOffset(m_model.offset());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed && mouse->button() == Qt::LeftButton) {
            m_pressed = false;
            // Without a drag the release goes on to the control as an ordinary click.
            if (!m_model.dragging())
                break;
            const bool remove = m_model.pointerReleased(mouse->globalPosition() - m_pressGlobal);
            settle(remove ? 200 : 300, remove);
            // A swipe is never a click: the control that took the press gets
            // its release far off itself, where every control takes it as
            // the press abandoned (a button lets go without clicking).
            cancelPress(watched, mouse);
            // Comes after the settling and the cancelled press, since a receiver may drop the row;
            // no member is used after it.
            if (remove)
                emit deleteRequested();
            // Holds back the real release, as the control has already had its substitute.
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeToDelete::cancelPress(QObject* receiver, const QMouseEvent* release)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return;
    const QPointF away(-kAway, -kAway);
    QMouseEvent moved(QEvent::MouseButtonRelease, away, widget->mapToGlobal(away), release->button(),
                      release->buttons(), release->modifiers(), release->pointingDevice());
    // This event passes through eventFilter again. m_pressed was cleared before the call, so it is
    // let through to the control and not taken for a second swipe.
    QCoreApplication::sendEvent(widget, &moved);
}

void SwipeToDelete::settle(int durationMs, bool easeOut)
{
    // Back to rest: a short ease-out after a delete, otherwise a soft
    // (nearly critically damped) spring, approximated by a cubic ease-out.
    m_settle->stop();
    // Starts from where the row is shown. From -80 with the 200 ms ease-out, it stands at -20
    // after 100 ms.
    m_settle->setStartValue(m_displayed);
    // Has to be a qreal like the start value, as the animation interpolates only between values of
    // one type.
    m_settle->setEndValue(qreal(0));
    m_settle->setDuration(durationMs);
    QEasingCurve curve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::OutCubic);
    m_settle->setEasingCurve(curve);
    m_settle->start();
}

void SwipeToDelete::showOffset(qreal offset)
{
    m_displayed = offset;
    if (m_content)
        m_content->move(qRound(offset), 0);
    update();
}

void SwipeToDelete::resizeEvent(QResizeEvent*)
{
    // Keeps the current offset, so a resize during a swipe does not make the row jump.
    if (m_content)
        m_content->setGeometry(qRound(m_displayed), 0, width(), height());
}

void SwipeToDelete::paintEvent(QPaintEvent*)
{
    if (m_displayed >= SwipeToDeleteModel::kStripThreshold)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(rect()), kStripRadius, kStripRadius);
    painter.fillPath(strip, systemColors::red());
    // In a 300 by 44 row the symbol's corner is at x 260, y 14.
    const QRectF trash(width() - kTrashInset - kTrashSide, (height() - kTrashSide) / 2.0, kTrashSide, kTrashSide);
    IconProvider::shared().paint(painter, trash, u"trash", Qt::white);
}

QMenu* SwipeToDelete::createContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    connect(remove, &QAction::triggered, this, &SwipeToDelete::deleteRequested);
    return menu;
}

void SwipeToDelete::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(this);
    // popup returns at once, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace mk
