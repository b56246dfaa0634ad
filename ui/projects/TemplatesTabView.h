#pragma once

#include "ui/projects/TemplatesTabModel.h"

#include <QWidget>

class QVBoxLayout;

namespace mk {

class TemplateRowButton;

// The templates tab's column: "Shared With Me", the group sections, the
// starter group and the two creation buttons, built from the model's lists.
class TemplatesTabView : public QWidget {
    Q_OBJECT
public:
    explicit TemplatesTabView(TemplatesTabModel& model, QWidget* parent = nullptr);

    void refresh();
    QList<TemplateRowButton*> rows(const QString& identifier) const;

private:
    QWidget* templateRow(const TaskTemplate& t, int kind, QWidget* parent);

    TemplatesTabModel& m_model;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
};

} // namespace mk
