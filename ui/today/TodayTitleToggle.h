#pragma once

#include <QAbstractButton>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace mk {

class TodayModel;

// One large title of the toggle ("Today" or "Inbox"), with the Inbox count
// badge on the Inbox side.
class TodayTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    TodayTitleButton(const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setBadge(int count);
    int badge() const { return m_badge; }
    void setBadgeScale(qreal scale);
    QSize sizeHint() const override;
    // A title is never cut: the window keeps room for it whole.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect badgeRect(const QFontMetrics& title) const;
    // What the badge covers at its current scale.
    QRect scaledBadgeArea(const QFontMetrics& title) const;
    QSize sizeHintFor(const QFontMetrics& title) const;

    bool m_selected = false;
    int m_badge = 0;
    qreal m_badgeScale = 1;
};

// The head of the Today screen: the two titles on a panel split by a
// slanted line (the current mode's half tinted more strongly), the bouncing
// Inbox count, and the pill of the current mode's list option ("Upcoming"
// or "No Date").
class TodayTitleToggle : public QWidget {
    Q_OBJECT
public:
    explicit TodayTitleToggle(TodayModel& model, QWidget* parent = nullptr);

    TodayTitleButton* todayButton() const { return m_today; }
    TodayTitleButton* inboxButton() const { return m_inbox; }
    QPushButton* optionPill() const { return m_pill; }
    // Where the split line crosses the middle of the panel.
    static qreal diagonalMidX();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    TodayModel& m_model;
    QWidget* m_panel;
    TodayTitleButton* m_today;
    TodayTitleButton* m_inbox;
    QPushButton* m_pill;
    // What the last refresh drew: the same again is left alone, so a list
    // change does not restyle the pill.
    QString m_face;
    QVariantAnimation* m_bounce;
};

} // namespace mk
