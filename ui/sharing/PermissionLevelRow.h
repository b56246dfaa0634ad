#pragma once

#include "ui/sharing/PickerRow.h"

class QLabel;

namespace mk {

// One permission level of the template friend picker: its icon, name and
// explanation, and a check mark while it is the chosen level.
class PermissionLevelRow : public PickerRow {
    Q_OBJECT
public:
    PermissionLevelRow(const QString& symbol, const QString& name, const QString& explanation,
                       QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void applyColors();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_selected = false;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_explanation;
    QLabel* m_check;
};

} // namespace mk
