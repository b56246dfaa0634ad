#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace mk {

// A task's assignees as up to three overlapping initial badges, then "+N"
// for the rest. Nothing at all without assignees.
class AssigneeBadges : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBadgeSide = 20;
    static constexpr int kOverlap = 6;

    struct Badge {
        QString text; // an initial, or "+N"
        bool overflow = false;
        QString name; // the full name; empty for the overflow badge
        friend bool operator==(const Badge&, const Badge&) = default;
    };
    // The badges for a map, in the map's own order.
    static QList<Badge> badges(const std::optional<QMap<QString, QString>>& assigneeNames);

    explicit AssigneeBadges(QWidget* parent = nullptr);

    void setAssigneeNames(const std::optional<QMap<QString, QString>>& assigneeNames);
    const QList<Badge>& currentBadges() const { return m_badges; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Badge> m_badges;
};

} // namespace mk
