#pragma once

#include "ui/components/SwipeToDeleteModel.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QMenu;
class QMouseEvent;
class QVariantAnimation;

namespace mk {

// Wraps a row so it can be deleted two ways: "Delete" in its context menu, or
// a leftward swipe that reveals a red strip with a trash symbol. It only
// reports the wish through deleteRequested(); what deleting means is the
// host's business. The row's own mouse handling keeps working alongside,
// except that a press which became a swipe never ends in a click.
class SwipeToDelete : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit SwipeToDelete(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    const SwipeToDeleteModel& model() const { return m_model; }
    // Where the row is drawn now (follows the model, animated on release).
    qreal displayedOffset() const { return m_displayed; }

    // The context menu, with its single destructive "Delete" item.
    QMenu* createContextMenu(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void deleteRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QWidget* widget);
    void showOffset(qreal offset);
    void settle(int durationMs, bool easeOut);
    void cancelPress(QObject* receiver, const QMouseEvent* release);

    QPointer<QWidget> m_content;
    SwipeToDeleteModel m_model;
    QPointF m_pressGlobal;
    bool m_pressed = false;
    qreal m_displayed = 0;
    QVariantAnimation* m_settle = nullptr;
};

} // namespace mk
