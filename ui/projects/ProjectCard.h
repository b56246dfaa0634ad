#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace mk {

// A rounded card (radius 12) with a 1-point outline, in the card colours of
// the environment unless given its own; its layout holds the content.
class ProjectCard : public QWidget {
    Q_OBJECT
public:
    explicit ProjectCard(QWidget* parent = nullptr);
    // Own colours (the friend request card's accent tints); none: the roles.
    void setColors(std::optional<QColor> fill, std::optional<QColor> border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    std::optional<QColor> m_border;
};

} // namespace mk
