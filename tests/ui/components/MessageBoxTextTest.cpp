// The real alert and confirmation boxes show names and sentences that come
// from other people as plain text, in both of their lines.
#include "ui/components/AlertPresenter.h"
#include "ui/components/ConfirmationPresenter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace mk;

namespace {

const QString kMarkup = QStringLiteral("Remove <a href=\"file:///etc\"><b>Bob</b></a> from your friends?");

void expectPlain(QWidget& window)
{
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window.findChild<QMessageBox*>()) && box->isVisible(); }));
    bool sawMarkup = false;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<b>")))
            continue;
        sawMarkup = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_TRUE(sawMarkup);
    box->close();
}

TEST(MessageBoxText, AlertsAndConfirmationsNeverReadTheirTextAsMarkup)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    WidgetAlertPresenter alerts;
    alerts.showAlert({kMarkup, kMarkup, &window});
    expectPlain(window);
    // The closed alert goes, so the next box found is the confirmation.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ConfirmationRequest request;
    request.title = QStringLiteral("Remove Friend");
    request.message = kMarkup;
    request.confirmText = QStringLiteral("Remove");
    request.parent = &window;
    ConfirmationPresenter::windowModal().confirm(request, {}, {});
    expectPlain(window);
}

// A confirmation is never narrower than its title needs in a title bar,
// whatever the length of the title or of the message under it.
TEST(MessageBoxText, AConfirmationIsWideEnoughForItsTitle)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* title : {"Remove Member", "Leave Project", "Delete Project", "OK",
                              "A title far longer than any message box would draw by itself alone"}) {
        SCOPED_TRACE(title);
        ConfirmationRequest request;
        request.title = QString::fromUtf8(title);
        request.message = QStringLiteral("Sure?");
        request.confirmText = QStringLiteral("Yes");
        request.parent = &window;
        ConfirmationPresenter::windowModal().confirm(request, {}, {});
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window.findChild<QMessageBox*>()) && box->isVisible(); }));
        EXPECT_GE(box->width(), titleBarWidth(box, request.title));
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
