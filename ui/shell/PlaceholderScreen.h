#pragma once

#include <QWidget>

class QLabel;

namespace mk {

// Stands in for a screen whose own issue has not landed yet: it names the
// screen in the middle of the area, in the environment's text colour.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `identifier` becomes the object and accessible name.
    PlaceholderScreen(const QString& name, const QString& identifier, QWidget* parent = nullptr);

    QString name() const;

protected:
    bool event(QEvent* event) override;

private:
    void applyTextColor();

    QLabel* m_label;
};

} // namespace mk
