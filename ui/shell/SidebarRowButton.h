#pragma once

#include "ui/navigation/MacSidebarItem.h"

#include <QAbstractButton>

namespace mk {

// One section row of the sidebar: the section's symbol and title over a
// rounded accent fill when selected. Colours come from the environment.
class SidebarRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRowButton(MacSidebarItem item, QWidget* parent = nullptr);

    MacSidebarItem item() const { return m_item; }
    bool isSelectedRow() const { return m_selected; }
    void setSelectedRow(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    MacSidebarItem m_item;
    bool m_selected = false;
};

} // namespace mk
