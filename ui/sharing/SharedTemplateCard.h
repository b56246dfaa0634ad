#pragma once

#include "ui/sharing/SharingCard.h"
#include "ui/sharing/TemplateShareManagementModel.h"

namespace mk {

class SharingActionButton;
class TemplateMemberRow;

// The card of one template on the template sharing overview: icon, name,
// item count and sharing pill, and while open a sentence on its sharing,
// the people with access and, on the user's own templates, "Add User" (or
// "Share Template") and "Stop Sharing".
class SharedTemplateCard : public SharingCard {
    Q_OBJECT
public:
    explicit SharedTemplateCard(const TemplateCardContent& content, QWidget* parent = nullptr);

    void setContent(const TemplateCardContent& content);
    const TemplateCardContent& content() const { return m_content; }
    QLabel* sentence() const { return m_sentence; }
    QLabel* noOneLabel() const { return m_noOne; }
    QList<TemplateMemberRow*> memberRows() const;
    SharingActionButton* addButton() const { return m_add; }
    SharingActionButton* stopButton() const { return m_stop; }

signals:
    void addClicked();
    void stopClicked();
    void removeRequested(const mk::SharedProjectMember& member);

protected:
    bool event(QEvent* event) override;

private:
    void syncRows();
    void applyLooks();

    TemplateCardContent m_content;
    QLabel* m_sentence;
    QLabel* m_noOne;
    QWidget* m_rowsHolder;
    QList<std::pair<QString, TemplateMemberRow*>> m_rows;
    SharingActionButton* m_add;
    SharingActionButton* m_stop;
};

} // namespace mk
