#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QAbstractButton>
#include <QColor>
#include <QPolygonF>
#include <QWidget>
#include <utility>

class QVariantAnimation;

namespace mk {

// The history screen's title when its mode is not pinned: "Completed" and
// "Deleted" side by side, each a button that switches the mode, over a
// rounded panel cut by a slanted line in the gap between them. The half
// behind the active label is tinted more strongly; switching fades labels
// and tints over 0.2 s.
class HistoryTitleToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 24;
    static constexpr qreal kSlant = 8;

    explicit HistoryTitleToggle(QWidget* parent = nullptr);

    // Which label is active; false for "Deleted".
    bool isLeftActive() const { return m_leftActive; }
    void setLeftActive(bool leftActive, bool animated);
    // 1 while "Completed" is fully active, 0 while "Deleted" is; between
    // during the switch.
    qreal leftWeight() const { return m_leftWeight; }

    // The middle of the gap between the labels, in this widget's frame, as
    // the last layout placed it.
    qreal diagonalMidX() const;
    QAbstractButton* completedButton() const { return m_left; }
    QAbstractButton* deletedButton() const { return m_right; }

    // The two halves of a W x H panel split at `midX` (the centre when midX
    // is not positive): the shared edge runs from 8 right of the split at
    // the top to 8 left of it at the bottom.
    static std::pair<QPolygonF, QPolygonF> panelHalves(qreal width, qreal height, qreal midX);

    // The colour roles of the title, by appearance mode.
    static QColor activeTitleColor(AppTheme theme, AppearanceMode mode);
    static QColor inactiveTitleColor(AppearanceMode mode);
    static QColor panelOutlineColor(AppearanceMode mode);

signals:
    // "completed" or "deleted", on a click of its label.
    void modeChosen(const QString& mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLabelColors();

    QAbstractButton* m_left;
    QAbstractButton* m_right;
    QWidget* m_gap;
    bool m_leftActive = true;
    qreal m_leftWeight = 1;
    QVariantAnimation* m_animation;
};

} // namespace mk
