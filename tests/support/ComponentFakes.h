#pragma once

#include "ui/components/AlertPresenter.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDialog>
#include <QPointer>
#include <vector>

namespace mk::test {

// Time that moves only when the test says so.
class ManualScheduler final : public DelayScheduler {
public:
    void after(int milliseconds, QObject* context, std::function<void()> block) override
    {
        m_pending.push_back({m_now + milliseconds, context, std::move(block)});
    }
    void advance(int milliseconds)
    {
        const qint64 until = m_now + milliseconds;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= until && (next == m_pending.end() || it->due < next->due))
                    next = it;
            if (next == m_pending.end())
                break;
            Pending p = std::move(*next);
            m_pending.erase(next);
            m_now = p.due;
            if (p.context)
                p.block();
        }
        m_now = until;
    }

private:
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> block;
    };
    qint64 m_now = 0;
    std::vector<Pending> m_pending;
};

// Records alerts instead of showing them.
class RecordingAlertPresenter final : public AlertPresenter {
public:
    QList<AlertRequest> alerts;
    void showAlert(const AlertRequest& request) override { alerts.append(request); }
};

// Shows each sheet without a modal loop and keeps it reachable, so a test
// can press its buttons.
class RecordingSheetPresenter final : public SheetPresenter {
public:
    QList<QPointer<QDialog>> sheets;
    void presentSheet(QDialog* sheet, QWidget* window) override
    {
        if (window) {
            sheet->setParent(window->window(), sheet->windowFlags() | Qt::Dialog);
            // As the real one: the sheet now reads its window's mode.
            notifyEnvironmentChanged(sheet);
        }
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheets.append(sheet);
        sheet->show();
    }
    // The newest sheet still open, as its type.
    template <typename T>
    T* open() const
    {
        for (auto it = sheets.crbegin(); it != sheets.crend(); ++it)
            if (*it && (*it)->isVisible())
                if (auto* sheet = qobject_cast<T*>(it->data()))
                    return sheet;
        return nullptr;
    }
};

// Records which tasks a list asked the editor to open.
class RecordingEditorPresenter final : public TaskEditorPresenter {
public:
    QList<MKTask> opened;
    void openEditor(const MKTask& task) override { opened.append(task); }
};

} // namespace mk::test
