#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace mk {

// The drawn card of a task row: rounded fill, priority tint, border and the
// accent stripe; its children are the row's controls. It is what a swipe
// shifts sideways while the coloured panels behind it stay put.
class TaskRowCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        std::optional<QColor> tint;
        QColor border;
        std::optional<QColor> stripe;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit TaskRowCard(QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // Drawn at this opacity (the completion fade).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    double m_opacity = 1.0;
};

} // namespace mk
