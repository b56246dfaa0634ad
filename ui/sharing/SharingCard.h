#pragma once

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace mk {

class SharingBadge;

// The header of a sharing card: one button holding the icon, the title
// (with an optional second line), a badge and the open/closed chevron.
class SharingCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit SharingCardHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame the project, Inbox and template cards share: a rounded card with
// the header button and, while open, a divider and the card's own content.
// Colours follow the widget's theme environment at every sync.
class SharingCard : public QWidget {
    Q_OBJECT
public:
    SharingCard(const QString& headerIdentifier, QWidget* parent = nullptr);

    // An empty subtitle shows the title alone.
    void setHeader(const QString& symbol, const QString& title, const QString& subtitle = {});
    void setExpanded(bool expanded);
    // The badge after the flexible space, just before the chevron.
    void placeBadgeAtEnd();
    bool isExpanded() const { return m_expanded; }

    SharingCardHeader* header() const { return m_header; }
    SharingBadge* badge() const { return m_badge; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QString chevronSymbol() const { return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"); }
    // The open part, under the divider; the card shows it only while open.
    QWidget* body() const { return m_body; }

signals:
    void headerClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();

    SharingCardHeader* m_header;
    QHBoxLayout* m_headerRow;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    SharingBadge* m_badge;
    QLabel* m_chevron;
    QWidget* m_open;
    QWidget* m_divider;
    QWidget* m_body;
    QString m_symbol;
    bool m_expanded = false;
};

} // namespace mk
