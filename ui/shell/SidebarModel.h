#pragma once

#include "models/FriendRequest.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>
#include <QObject>
#include <optional>

namespace mk {

class DiagnosticLog;
class MacNavModel;
class ShellStore;

// The sidebar window's rules without widgets: the store work it starts when
// shown and once data has arrived, the log line for the settings section, the
// friend-request banner text and the row colours.
class SidebarModel : public QObject {
    Q_OBJECT
public:
    // All three must outlive the model. Reacts only to changes made after
    // construction.
    SidebarModel(ShellStore& store, MacNavModel& nav, DiagnosticLog& log, QObject* parent = nullptr);

    // Each time the sidebar window is shown.
    void appeared();

    // None without pending requests.
    static std::optional<QString> friendBannerText(const QList<FriendRequest>& pending);
    // The label colour of a section row.
    static QColor rowLabelColor(AppearanceMode mode, bool selected);
    // The colour behind the whole window.
    static QColor bottomColor(AppTheme theme, AppearanceMode mode);

private:
    ShellStore& m_store;
    MacNavModel& m_nav;
    DiagnosticLog& m_log;
};

} // namespace mk
