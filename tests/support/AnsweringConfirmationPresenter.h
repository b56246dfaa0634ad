/*
 * Stands in for a confirmation dialog without showing one: confirm() returns at once, and the
 * matching callback runs only when the test calls answer().
 */
#pragma once

#include "ui/components/ConfirmationPresenter.h"

#include <QList>

namespace mk::test {

// Keeps every question asked; a test answers the newest.
class AnsweringConfirmationPresenter final : public ConfirmationPresenter {
public:
    struct Asked {
        ConfirmationRequest request;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
    };
    QList<Asked> asked;

    void confirm(const ConfirmationRequest& request, std::function<void()> onConfirm,
                 std::function<void()> onCancel) override
    {
        asked.append({request, std::move(onConfirm), std::move(onCancel)});
    }

    void answer(bool confirmed)
    {
        // Needs at least one question waiting. The entry leaves the list before its callback runs,
        // so a callback may ask again.
        Asked a = asked.takeLast();
        if (confirmed && a.onConfirm)
            a.onConfirm();
        else if (!confirmed && a.onCancel)
            a.onCancel();
    }
};

} // namespace mk::test
