#pragma once

#include "ui/navigation/MacSidebarItem.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>
#include <QWidget>
#include <map>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mk {

class FreshLaunchToast;
class LineLimitedLabel;
class SidebarModel;
class SidebarRowButton;
class TodayModel;

// What a signed-in user sees: a 220-pixel column with the title, one row per
// section and a friend-request banner when requests wait; a divider; and the
// selected section's screen, built anew on every switch (Today's over the
// model kept across switches, reopened as a fresh one). Showing it starts
// the store's work (see SidebarModel).
class MacSidebarRootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 220;

    explicit MacSidebarRootView(const ShellServices& services, QWidget* parent = nullptr);

    QWidget* detailScreen() const { return m_detail; }
    SidebarRowButton* row(MacSidebarItem item) const;
    LineLimitedLabel* bannerText() const { return m_bannerText; }
    FreshLaunchToast* launchToast() const { return m_toast; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildColumn();
    void showSection(MacSidebarItem item);
    void updateBanner();
    void applyColors();
    void placeToast();

    ShellServices m_services;
    SidebarModel* m_model;
    QWidget* m_column = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    LineLimitedLabel* m_bannerText = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_detail;
    std::map<MacSidebarItem, SidebarRowButton*> m_rows;
    FreshLaunchToast* m_toast = nullptr;
    // Today's model, kept across switches from its first opening.
    TodayModel* m_keptToday = nullptr;
};

} // namespace mk
