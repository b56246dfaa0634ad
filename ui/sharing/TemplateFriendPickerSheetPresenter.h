#pragma once

#include "ui/sharing/SharingScreenServices.h"
#include "ui/templates/TemplateFriendPickerPresenter.h"

#include <QObject>

namespace mk {

// Opens the template friend picker from the template editor as a sheet
// over the editor's window.
class TemplateFriendPickerSheetPresenter final : public QObject, public TemplateFriendPickerPresenter {
    Q_OBJECT
public:
    explicit TemplateFriendPickerSheetPresenter(SharingScreenServices services, QObject* parent = nullptr);

    void presentPicker(const TaskTemplate& t, const QSet<QString>& existingMemberIds, QWidget* window,
                       std::function<void()> closed) override;

private:
    SharingScreenServices m_services;
};

} // namespace mk
