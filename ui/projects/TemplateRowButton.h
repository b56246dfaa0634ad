#pragma once

#include <QAbstractButton>
#include <optional>

namespace mk {

// What one template line shows.
struct TemplateRowLook {
    QString icon;
    QString name;
    QString subtitle;
    // "Shared", a member count or "Manage"; none shows no badge.
    std::optional<QString> badge;
    bool showsAddBadge = false;
    bool showsChevron = false;
    friend bool operator==(const TemplateRowLook&, const TemplateRowLook&) = default;
};

// One template line, painted: icon, name over subtitle (with the member
// badge), then the "Add" capsule and the chevron at the trailing edge.
class TemplateRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TemplateRowButton(QWidget* parent = nullptr);

    const TemplateRowLook& look() const { return m_look; }
    void setLook(const TemplateRowLook& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemplateRowLook m_look;
};

} // namespace mk
