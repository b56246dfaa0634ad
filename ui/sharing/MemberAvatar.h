#pragma once

#include <QWidget>

namespace mk {

// A member's initial, upper-cased, in bold on a faint accent disc; an empty
// name leaves the disc empty.
class MemberAvatar : public QWidget {
    Q_OBJECT
public:
    MemberAvatar(const QString& name, int side, int letterPixelSize, QWidget* parent = nullptr);

    QString initial() const { return m_initial; }
    void setName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    int m_letterPixelSize;
};

} // namespace mk
