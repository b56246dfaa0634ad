#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QAbstractButton>
#include <QColor>

namespace mk {

// One capsule of the history's project filter row: the label shown exactly as
// written, accent-filled while selected. It keeps no state of its own beyond
// what the screen tells it.
class HistoryFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit HistoryFilterChip(const QString& label, QWidget* parent = nullptr);

    bool isSelectedChip() const { return m_selected; }
    void setSelectedChip(bool selected);

    struct Look {
        QColor text;
        QColor fill;
        QColor outline;
    };
    static Look look(AppTheme theme, AppearanceMode mode, bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;

    bool m_selected = false;
};

} // namespace mk
