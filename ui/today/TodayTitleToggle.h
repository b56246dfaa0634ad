#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <optional>

class QPainter;
class QPushButton;
class QVariantAnimation;

namespace mk {

class TodayModel;
struct TodayColors;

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
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the badge lies at rest; empty without a count.
    QRect badgeRect() const;
    // What the badge covers at its current scale.
    QRect scaledBadgeArea() const;
    QSize drawnBadgeSize(qreal scale) const;
    void paintBadge(QPainter& p, const QRect& at, QColor fill, QColor ink) const;

    bool m_selected = false;
    int m_badge = 0;
    qreal m_badgeScale = 1;
    // The badge's size in device pixels and its area at the last frame
    // asked to be drawn.
    QSize m_lastDrawnBadgeSize;
    QRect m_lastDrawnBadgeArea;
    // The badge's place, measured once per count and font: every frame of
    // the bounce asks for it twice and paints it once.
    mutable std::optional<QRect> m_badgeRect;
    // The same for the title's glyphs, which a frame of the bounce leaves
    // alone.
    struct TitleArea {
        QRect area;
        QStaticText glyphs;
    };
    mutable std::optional<TitleArea> m_titleArea;
    // The badge drawn once, larger than the bounce ever makes it, for the
    // frames of the bounce to shrink; at rest it is drawn as it is. Invariant:
    // a frame shows the current count in the current colours, so the picture
    // is keyed by both.
    struct BounceFrame {
        struct Key {
            int count = 0;
            QRgb fill = 0;
            QRgb ink = 0;
            qreal devicePixelRatio = 0;
            QSize size;
            bool operator==(const Key&) const = default;
        };
        QPixmap picture;
        Key key;
    };
    mutable BounceFrame m_bounceFrame;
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
    void paintPanel(QPainter& p, const TodayColors& c) const;

    TodayModel& m_model;
    QWidget* m_panel;
    TodayTitleButton* m_today;
    TodayTitleButton* m_inbox;
    QPushButton* m_pill;
    // What the last refresh drew: the same again is left alone, so a list
    // change does not restyle the pill.
    QString m_face;
    QVariantAnimation* m_bounce;
    // The panel as last drawn, for the frames of the badge's bounce to copy.
    // Invariant: it is drawn again whenever its size, colours or the mode it
    // tints change.
    struct PanelLook {
        QSize size;
        qreal devicePixelRatio = 0;
        QRgb accent = 0;
        QRgb border = 0;
        bool todayMode = false;
        bool operator==(const PanelLook&) const = default;
    };
    PanelLook m_panelLook;
    QPixmap m_panelPicture;
};

} // namespace mk
