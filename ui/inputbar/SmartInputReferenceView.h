#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mk {

// The read-only sheet listing what smart input understands: five sections of
// keyword rows, then the tips. Colours follow the environment's theme and
// mode, and change with them.
class SmartInputReferenceView : public QWidget {
    Q_OBJECT
public:
    explicit SmartInputReferenceView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* referenceSection(const QString& title, const QString& emoji, int sectionIndex);
    QWidget* tipRow(const QString& tip);

    QWidget* m_page;
    QVBoxLayout* m_stack;
    bool m_rebuildPending = false;
};

} // namespace mk
