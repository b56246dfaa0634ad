#pragma once

#include "models/FriendRequest.h"
#include "ui/projects/ProjectCard.h"

class QLabel;
class QPushButton;

namespace mk {

class BusySpinner;

// One pending friend request: who asks, and Accept / Decline, or a spinner
// in their place while the answer is on its way.
class FriendRequestCard : public ProjectCard {
    Q_OBJECT
public:
    explicit FriendRequestCard(const FriendRequest& request, QWidget* parent = nullptr);

    const FriendRequest& request() const { return m_request; }
    void setRequest(const FriendRequest& request);
    void setProcessing(bool processing);
    bool isProcessing() const { return m_processing; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }
    BusySpinner* spinner() const { return m_spinner; }
    QLabel* message() const { return m_message; }

signals:
    void acceptClicked();
    void declineClicked();

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();

    FriendRequest m_request;
    bool m_processing = false;
    QLabel* m_icon = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_decline = nullptr;
    QWidget* m_buttons = nullptr;
    BusySpinner* m_spinner = nullptr;
};

} // namespace mk
