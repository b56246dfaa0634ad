#pragma once

#include <QWidget>

class QPushButton;

namespace mk {

// The "Projects" / "Templates" titles on a two-tone background whose
// dividing line slants through the gap between them.
class ProjectTitleToggle : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTitleToggle(QWidget* parent = nullptr);

    void setLeftActive(bool leftActive);
    bool isLeftActive() const { return m_leftActive; }
    QPushButton* projectsButton() const { return m_projects; }
    QPushButton* templatesButton() const { return m_templates; }
    // Horizontal centre of the gap, from the toggle's left edge.
    qreal gapMidX() const;

signals:
    void projectsClicked();
    void templatesClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();

    QPushButton* m_projects;
    QPushButton* m_templates;
    bool m_leftActive = true;
};

} // namespace mk
