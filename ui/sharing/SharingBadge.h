#pragma once

#include <QLabel>

namespace mk {

// A short text on an optional rounded fill: the count, "Shared" and
// "Personal" marks of the sharing cards and the template status pill.
class SharingBadge : public QLabel {
    Q_OBJECT
public:
    explicit SharingBadge(QWidget* parent = nullptr);

    struct Look {
        QString text;
        QColor textColor;
        QColor fill = Qt::transparent;
        int cornerRadius = 0; // negative: a capsule
        int paddingH = 0;
        int paddingV = 0;
        int pixelSize = 12;
        QFont::Weight weight = QFont::Normal;
        bool operator==(const Look&) const = default;
    };
    void setLook(const Look& look);
    const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace mk
