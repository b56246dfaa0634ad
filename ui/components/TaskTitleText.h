#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace mk {

class Desktop;

// A task title with every web address replaced by its short label in the
// link colour. Drawn with QTextLayout formats, never as rich text, so markup
// in a title shows literally. With links enabled a label opens its address
// (through Desktop) and the addresses show as a plain-text tooltip.
class TaskTitleText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QColor color;
        std::optional<QUrl> link; // only with links enabled
        friend bool operator==(const Run&, const Run&) = default;
    };

    // The runs of a title, in order.
    static QList<Run> runs(const QString& title, const QColor& textColor, const QColor& linkColor, bool linksEnabled);
    // The full addresses of the title's links, in order, repeats kept.
    static QStringList linkUrls(const QString& title);

    // `desktop` null: links open nowhere (tests, previews).
    explicit TaskTitleText(Desktop* desktop = nullptr, QWidget* parent = nullptr);

    void setContent(const QString& title, const QFont& font, const QColor& textColor, const QColor& linkColor,
                    bool strikethrough, bool linksEnabled);
    // 0: no limit. Lines beyond the limit are cut, the last one elided.
    void setMaximumLines(int lines);

    QString title() const { return m_title; }
    const QList<Run>& currentRuns() const { return m_runs; }
    // The text as drawn: the runs joined.
    QString displayText() const;
    bool strikethrough() const { return m_strikethrough; }
    bool linksEnabled() const { return m_linksEnabled; }
    int maximumLines() const { return m_maxLines; }
    // The hover help as the user reads it: one address per line; empty when
    // links are off or there are none.
    QString linkToolTip() const { return m_linkToolTip; }

    // The link under a point, if any.
    std::optional<QUrl> linkAt(const QPoint& pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void linkActivated(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Laid {
        int height = 0;
        int lines = 0;
    };
    void relayout(int width) const;
    Laid layoutFor(int width) const;

    Desktop* m_desktop;
    QString m_title;
    QFont m_font;
    QList<Run> m_runs;
    QString m_text;
    bool m_strikethrough = false;
    bool m_linksEnabled = true;
    int m_maxLines = 0;
    QString m_linkToolTip;
    std::optional<QUrl> m_pressedLink;

    mutable QTextLayout m_layout;
    // The layout still holds the text, font or formats of an earlier content.
    mutable bool m_shapedStale = true;
    mutable int m_layoutWidth = -1;
    mutable int m_visibleLines = 0;
    // What the last two widths asked for laid out to, and the size hint: a
    // host's layout asks for the natural width and the given one in turn,
    // and each fresh layout shapes the whole text again.
    struct LaidAt {
        int width = -1;
        Laid laid;
    };
    mutable LaidAt m_laidAt[2];
    mutable int m_nextLaidAt = 0;
    mutable std::optional<QSize> m_sizeHint;
    void forgetLayouts();
};

} // namespace mk
