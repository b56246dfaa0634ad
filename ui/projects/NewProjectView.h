/*
 * Declares a dialog that pairs one NewProjectModel with the widgets of its two steps, which sit in
 * a stacked widget. buildStep1() and buildStep2() are kept apart from the refresh methods, so
 * widgets are created in one place and brought up to date in another. Qt widgets are held by
 * pointer and need only a forward declaration, while m_suggestions and m_colors are held by value
 * and need complete types from the included project headers.
 */
#pragma once

#include "ui/projects/NewProjectModel.h"
#include "ui/projects/NewProjectPieces.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace mk {

class AlertPresenter;
class ColorSwatchButton;
class FriendRowButton;
class IconChoiceButton;

// The new-project sheet: the details step (name, icon with suggestions,
// colour, group, Create Project) and the sharing step (the new project's
// card, the friends to add, Done).
class NewProjectView : public QDialog {
    Q_OBJECT
public:
    explicit NewProjectView(const NewProjectModel::Services& services, QWidget* parent = nullptr,
                            AlertPresenter* alerts = nullptr);

    // The const covers the dialog's pointer, not the model, so a caller holding a const view can
    // still change the model.
    NewProjectModel& model() const { return *m_model; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* createButton() const { return m_create; }
    QList<IconChoiceButton*> suggestedButtons() const;
    QList<FriendRowButton*> friendRows() const { return m_friendRows; }
    // The sharing step's disc with the project's symbol.
    QLabel* cardIcon() const { return m_cardIcon; }
    // A preferred size in place of the one the layout would compute; it sets no limit on resizing.
    QSize sizeHint() const override { return {540, 640}; }

public slots:
    // QDialog calls this for Escape and when a visible dialog is closed, so both ways out pass
    // through the override.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildStep1();
    QWidget* buildStep2();
    void refresh();
    void refreshSuggestions();
    void refreshFriends();
    void applyFriendColors();
    void refreshSelections();
    void applyColors();
    void showShareError();

    // Unlike the pointers below, this one and m_alerts have no default value, so the constructor
    // has to set them.
    NewProjectModel* m_model;
    AlertPresenter* m_alerts;
    QLabel* m_title = nullptr;
    QToolButton* m_toolbar = nullptr;
    QStackedWidget* m_steps = nullptr;
    QLineEdit* m_name = nullptr;
    IconSuggestionBlock m_suggestions;
    QList<IconChoiceButton*> m_gridButtons;
    ColorChoiceButtons m_colors;
    QWidget* m_groupSection = nullptr;
    QComboBox* m_group = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_cardName = nullptr;
    QLabel* m_cardIcon = nullptr;
    QWidget* m_friendArea = nullptr;
    QVBoxLayout* m_friendList = nullptr;
    QList<FriendRowButton*> m_friendRows;
    QList<QFrame*> m_dividers;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QLabel* m_footer = nullptr;
    bool m_errorShown = false;
};

} // namespace mk
