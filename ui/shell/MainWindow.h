#pragma once

#include "ui/shell/ShellServices.h"

#include <QMainWindow>
#include <memory>

namespace mk {

class DeferredCompletion;
class MacRootView;
class PermissionAlertPresenter;
class TaskEditSheetPresenter;
class WidgetAlertPresenter;

// The main window ("main"): titled "Marrowick", at least 640 × 480 and at
// least what its content needs (so no screen is cut off), with the root view
// as its content. Each time it comes on screen it says so, which runs the
// launch task.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{640, 480};

    explicit MainWindow(const ShellServices& services, QWidget* parent = nullptr);

    ~MainWindow() override;

    MacRootView* rootView() const { return m_root; }
    // Outlives every screen the sidebar builds and rebuilds.
    DeferredCompletion* deferredCompletion() const { return m_completion; }
    // Opens the task editor for the lists of every section.
    TaskEditSheetPresenter* taskEditor() const { return m_editor; }

signals:
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    ShellServices withWindowServices(ShellServices services);
    void fitMinimumToContent();
    // The screen's available geometry, where the window must fit.
    QRect screenArea() const;

    std::unique_ptr<WidgetAlertPresenter> m_ownAlerts;
    DeferredCompletion* m_completion;
    PermissionAlertPresenter* m_permissionAlerts = nullptr;
    TaskEditSheetPresenter* m_editor = nullptr;
    MacRootView* m_root;
    // The minimum others gave the window (the constructor, the sign-in
    // sizer), and the one it last had from here: the content may only raise
    // the former.
    QSize m_floor = kMinimumSize;
    QSize m_applied = kMinimumSize;
};

} // namespace mk
