#pragma once

#include "platform/SettingKey.h"
#include "ui/inputbar/InputBarModel.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;

namespace mk {

class FieldBox;
class Settings;

// The one-line quick-add bar at the bottom of the list screens: a thin view
// over InputBarModel. From top to bottom: a divider, the project tag picker,
// the Inbox toast, the chips, the chosen project, and the input row (project
// menu, field, send button). Shows nothing where the user may not add.
//
// Invariant: text still in the field is not lost when the app quits or the
// screen holding the bar goes; a bar given a draft key stores it then and the
// next bar under that key shows it again, once.
class TaskInputBar : public QWidget {
    Q_OBJECT
public:
    TaskInputBar(InputBarModel::Services services, std::optional<QString> projectId,
                 InputBarModel::OnTaskAdded onTaskAdded = {}, QWidget* parent = nullptr);
    ~TaskInputBar() override;

    InputBarModel& model() { return *m_model; }
    QLineEdit* field() const { return m_field; }
    QToolButton* sendButton() const { return m_send; }
    // How tall the bar is without the rows it shows while the user types
    // (the picker, the Inbox toast, the chips, the chosen project): a host
    // may keep just this much room and let those rows lie over what is
    // above the bar.
    int restingHeight() const;
    // Text still in the field when the app quits or the bar goes (a switch
    // of section) is stored under `key` and shown again by the next bar kept
    // under it. Once per bar.
    void keepDraftUnder(const SettingKey<QString>& key);

signals:
    // The bar's rows were laid out to a new height. Sent while the key that
    // changed them is handled, before anything paints: a host placing the
    // bar itself places it now.
    void heightSettled();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void storeDraft();
    void refresh();
    void settleLayout();
    void updatePicker(AppTheme theme);
    void preparePills();
    void showToast(bool shown);
    void colourToast();
    void colourProjectChip();
    QToolButton* makePill(const QString& objectName);
    void rebuildChips();
    void fillMenu();
    void updateMenuButton(AppTheme theme, AppearanceMode mode);
    void applyColours(AppTheme theme, AppearanceMode mode);
    void applyInputColours(AppTheme theme, AppearanceMode mode);

    InputBarModel* m_model;
    QWidget* m_content;
    QWidget* m_separator;
    QScrollArea* m_pickerArea;
    QWidget* m_pickerRow;
    QWidget* m_toast;
    QLabel* m_toastIcon;
    QLabel* m_toastText;
    QToolButton* m_toastClose;
    QScrollArea* m_chipArea;
    QWidget* m_chipRow;
    QWidget* m_projectChipRow;
    QWidget* m_projectChip;
    QLabel* m_projectChipIcon;
    QLabel* m_projectChipName;
    QToolButton* m_projectChipClear;
    QWidget* m_inputRow;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    Settings* m_settings = nullptr;
    QString m_draftKey;
    FieldBox* m_fieldBox;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QToolButton* m_send;
    // One pill per project for the whole life of the bar: a keystroke only
    // shows and hides the pills its query matches, and a pill's text and
    // icon change only with its project. The project is the one the store
    // listed last, for a click to choose.
    struct Pill {
        QToolButton* button = nullptr;
        Project project;
        bool drawn = false;
    };
    QHash<QString, Pill> m_pills;
    QToolButton* m_createPill = nullptr;
    QString m_createName;
    // The theme the pills were last coloured for.
    std::optional<AppTheme> m_pillTheme;
    bool m_pillsPrepared = false;
    bool m_refreshPending = false;
    // What a set of colours was drawn for; compared on every key, so no text
    // is built for it.
    struct Look {
        AppTheme theme;
        AppearanceMode mode;
        qreal devicePixelRatio;
        bool operator==(const Look&) const = default;
    };
    struct MenuIconLook {
        Look look;
        bool chosen;
        bool operator==(const MenuIconLook&) const = default;
    };
    // What the colours were last applied for (see applyColours).
    std::optional<Look> m_colouredFor;
    // The same for the Inbox toast and the chosen project's chip, which take
    // their colours as they show.
    std::optional<Look> m_toastColouredFor;
    std::optional<Look> m_projectChipColouredFor;
    // What the menu button's symbol was last drawn for: a keystroke that
    // leaves it sets no icon (which would lay the bar out again).
    std::optional<MenuIconLook> m_menuIconFor;
    std::optional<QString> m_chipColouredFor;
    int m_fieldLookFor = -1;
    int m_sendLookFor = -1;
    int m_settledHeight = -1;
};

} // namespace mk
