#pragma once

#include "ui/components/TaskEditorPresenter.h"
#include "ui/components/TaskRowServices.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace mk {

class ConfirmationPresenter;

// Opens the task editor as a sheet over the main window for a task clicked
// on any list (Today, search, All Tasks), and for a task made elsewhere that
// is not stored yet.
class TaskEditSheetPresenter : public QObject, public TaskEditorPresenter {
    Q_OBJECT
public:
    // The rows' services: store, settings, sheets, desktop and clock (null
    // ones take the defaults); `confirmations` null: the real message box.
    TaskEditSheetPresenter(const TaskRowServices& services, QWidget* window,
                           ConfirmationPresenter* confirmations = nullptr, QObject* parent = nullptr);

    void openEditor(const MKTask& task) override;
    // A complete task that Save adds instead of updating.
    void openNewTask(const MKTask& task);

private:
    void open(const MKTask& task, bool isNewTask);

    TaskRowServices m_services;
    QPointer<QWidget> m_window;
    ConfirmationPresenter* m_confirmations;
};

} // namespace mk
