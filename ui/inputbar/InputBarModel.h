#pragma once

#include "models/SettingsKeys.h"
#include "ui/components/ProjectChoiceName.h"

#include "models/MKTask.h"
#include "models/Project.h"
#include "platform/Calendar.h"
#include "smartinput/KeywordTracker.h"
#include "smartinput/NLParseResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace mk {

class Clock;
class DelayScheduler;
class InputBarStore;
class MacNavModel;
class Settings;

namespace inputBarKeys {
using settingsKeys::widgetAddTaskRequested;
} // namespace inputBarKeys

// The quick-add bar's state and rules, without widgets: the live parse while
// the user types, the chips shown and dismissed, the keywords the user broke,
// the project tag picker, the chosen project, adding the task, the Inbox toast
// and the requests to focus the field. Lives on the GUI thread as long as the
// bar is on screen; nothing of it is stored.
class InputBarModel : public QObject {
    Q_OBJECT
public:
    // Called after the store accepted a task; true means the host told the
    // user where the task went, so the bar shows no toast.
    using OnTaskAdded = std::function<bool(const MKTask&)>;

    struct Services {
        InputBarStore* store = nullptr; // required
        Settings* settings = nullptr; // Settings::standard() when null
        const Clock* clock = nullptr; // the wall clock when null
        DelayScheduler* scheduler = nullptr; // the event loop when null
        MacNavModel* nav = nullptr; // no "New Task" requests when null
    };

    static constexpr int kToastMilliseconds = 2500;

    InputBarModel(Services services, std::optional<QString> projectId, OnTaskAdded onTaskAdded,
                  QObject* parent = nullptr);

    const std::optional<QString>& projectId() const { return m_projectId; }
    bool smartInputEnabled() const;

    // The field. Every change runs the live parse.
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Empties the field, the chosen project, the tracker and the dismissals,
    // and takes the focus away.
    void clear();
    bool canSend() const { return !m_text.isEmpty(); }

    // The live parse and its chips.
    const std::optional<NLParseResult>& parseResult() const { return m_parse; }
    bool hasNLContent() const { return m_parse && m_parse->hasNLContent(); }
    QList<NLChipInfo> visibleChips() const;
    // The implied day of a time typed without one has no phrase of its own to
    // keep literal, so its chip cannot be dismissed: hiding it would leave
    // the task due today with nothing on screen saying so.
    static bool isDismissable(const NLChipInfo& chip) { return !chip.matchedText.isEmpty(); }
    void dismissChip(const NLChipInfo& chip);
    const QSet<QString>& dismissedKeywords() const { return m_dismissed; }
    const KeywordTracker& keywordTracker() const { return m_tracker; }

    // The project tag picker.
    bool showingProjectTagPicker() const { return m_showingPicker; }
    const QString& projectTagQuery() const { return m_tagQuery; }
    QList<Project> pickerProjects() const;
    // The name the create pill offers, when it is offered.
    std::optional<QString> createPillName() const;
    void selectProjectTag(const Project& project);
    void createAndSelectProjectTag(const QString& name);
    // Removes every "#name" and "#\"quoted name\"" tag and tidies the spaces.
    static QString stripProjectTag(const QString& text);

    // The project chosen in the menu or the picker; absent is the Inbox.
    const std::optional<QString>& selectedProjectId() const { return m_selectedProject; }
    void setSelectedProjectId(const std::optional<QString>& id);
    // The chosen project while the store still has it (bars without a
    // project of their own only).
    std::optional<Project> selectedProjectChip() const;
    QList<Project> menuProjects() const;
    // The project menu's entries, the Inbox first (ProjectChoiceName's rule).
    QList<ProjectChoice> menuChoices() const;
    QString choiceName(const Project& project) const;

    // Whether the bar shows at all.
    bool canAddToCurrentProject() const;

    // Return and the send button.
    void addTask();

    bool inboxToastVisible() const { return m_toastVisible; }
    void hideInboxToast();

    // The field's keyboard focus, as the view reports it and as the bar asks.
    bool isInputFocused() const { return m_focused; }
    void setInputFocused(bool focused);

    // The view calls this when the bar comes on screen: takes a pending
    // "New Task" request and a raised widget flag.
    void appeared();

signals:
    // Any of the state above changed.
    void changed();
    // The bar wants the field focused (true) or unfocused (false).
    void focusRequested(bool focused);

private:
    void liveParse();
    QSet<QString> skipping() const;
    NLParseResult parseNow(const QString& text) const;
    NLParseResult parseNow(const QString& text, const Calendar& calendar) const;
    const Calendar& lineCalendar() const;
    Project newProject(const QString& name) const;
    void setPicker(bool shown, const QString& query);
    void applyStrippedText();
    void showInboxToast();
    void handleNewTaskCommand();
    void takeWidgetRequest();
    void requestFocus(bool focused);
    // Puts back the text of a task the database did not keep.
    void takeBack(const QString& taskId);

    InputBarStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    DelayScheduler& m_scheduler;
    QPointer<MacNavModel> m_nav;
    const std::optional<QString> m_projectId;
    const OnTaskAdded m_onTaskAdded;

    QString m_text;
    QString m_previousText;
    std::optional<NLParseResult> m_parse;
    // The calendar the line in the field is read in, made as its first key
    // is typed and dropped once the field is empty: making one reads the
    // system's zone and locale, which costs as much as a parse. Invariant:
    // every parse of a line uses the zone of the moment the line was begun.
    mutable std::optional<Calendar> m_lineCalendar;
    KeywordTracker m_tracker;
    std::optional<QString> m_selectedProject;
    bool m_showingPicker = false;
    QString m_tagQuery;
    bool m_toastVisible = false;
    QSet<QString> m_dismissed;
    bool m_focused = false;
    // The text of the last few adds, by task id, until the database has
    // answered: a task it did not keep comes back to the field.
    QList<std::pair<QString, QString>> m_unconfirmed;
};

} // namespace mk
