#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <optional>

namespace mk {

// What one project line shows.
struct ProjectRowLook {
    QString icon;
    QString name;
    int count = 0;
    bool isShared = false;
    std::optional<QString> color;
    int noteCount = 0;
    bool showsChevron = false;
};

// One project line, painted: icon in a 32-point column, the name (wrapped,
// never cut), the sharing badge, then at the trailing edge the note group,
// the open count and an optional chevron.
class ProjectRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProjectRowButton(QWidget* parent = nullptr);

    const ProjectRowLook& look() const { return m_look; }
    void setLook(const ProjectRowLook& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The name's lines at a row width: broken between words, and inside a
    // word only where that word alone is wider than the row.
    QStringList nameLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int trailingWidth() const;
    int badgeWidth() const;
    int nameWidth(int width) const;
    QRect nameRect(int width) const;

    ProjectRowLook m_look;
};

} // namespace mk
