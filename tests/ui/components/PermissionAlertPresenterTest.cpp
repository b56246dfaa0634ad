/*
 * Feeds permission errors into a store and checks that the presenter turns each one into an alert
 * over its window, then leaves the store's error empty.
 */
#include "store/StoreTest.h"
#include "support/ComponentFakes.h"
#include "ui/components/PermissionAlertPresenter.h"

#include <QWidget>

namespace mk::test {
namespace {

class PermissionAlertPresenterTest : public StoreTest {};

TEST_F(PermissionAlertPresenterTest, EveryRefusalAlertsOnceAndIsClearedAfterwards)
{
    Session& s = listening(QStringLiteral("alice"));
    RecordingAlertPresenter alerts;
    QWidget window;
    PermissionAlertPresenter presenter(*s.store, alerts, &window);
    const QString sentence = QStringLiteral("You don't have permission to edit tasks in this project.");
    s.store->setPermissionError(sentence);
    // The same sentence twice must give two alerts; a repeated refusal may not be dropped as an
    // unchanged value.
    s.store->setPermissionError(sentence);
    ASSERT_EQ(alerts.alerts.size(), 2);
    for (const AlertRequest& alert : alerts.alerts) {
        EXPECT_EQ(alert.messageText, QStringLiteral("Permission Denied"));
        EXPECT_EQ(alert.informativeText, sentence);
        EXPECT_EQ(alert.parent, &window);
    }
    EXPECT_FALSE(s.store->permissionError().has_value());
}

} // namespace
} // namespace mk::test
