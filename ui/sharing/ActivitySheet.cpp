/*
 * Puts together a dialog from a title bar and a feed view, over a model it creates from the
 * service, project id and clock it is given. All the work happens in the constructor; what remains
 * afterwards is the Done button, which accepts the dialog.
 */
#include "ui/sharing/ActivitySheet.h"

#include "ui/components/SheetBar.h"
#include "ui/sharing/ActivityFeedModel.h"
#include "ui/sharing/ActivityFeedView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

ActivitySheet::ActivitySheet(ActivityService& service, const QString& projectId, const Clock* clock, QWidget* parent)
    : QDialog(parent), m_model(new ActivityFeedModel(service, projectId, clock, this))
{
    setObjectName(QStringLiteral("activitySheet"));
    setWindowTitle(QStringLiteral("Activity"));
    setMinimumSize(480, 440);
    setMaximumSize(640, 640);
    resize(480, 600);
    applySheetPalette(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // "Done" stands where a sheet's cancelling button stands.
    auto* bar = new SheetBar(QStringLiteral("Activity"), QStringLiteral("Done"),
                             QStringLiteral("activitySheet_button_done"), QString(), QString(), this);
    // The bar was given no confirming text, so the button has nothing to say or do here.
    if (bar->primaryButton())
        bar->primaryButton()->hide();
    connect(bar->cancelButton(), &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(bar);
    // Stretch 1 gives the feed all the height left under the bar.
    layout->addWidget(new ActivityFeedView(*m_model, nullptr, this), 1);
}

} // namespace mk
