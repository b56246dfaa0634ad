#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace mk {

// A person's first character, upper-cased, on a filled disc: the avatar of
// friend, request and member rows. An empty name draws the bare disc.
class InitialAvatar : public QWidget {
    Q_OBJECT
public:
    InitialAvatar(int side, int letterPixelSize, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setColors(const QColor& fill, const QColor& letter);
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the disc and the initial in the given colours; avatars whose
    // colours follow the theme pass them at paint time.
    void paintWith(const QColor& fill, const QColor& letter);

private:
    int m_letterPixelSize;
    QString m_initial;
    QColor m_fill;
    QColor m_letter;
};

} // namespace mk
