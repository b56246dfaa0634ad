#pragma once

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

// The "About" tab: logo, name, version, the maker's byline and four pages of
// the maker's website. Stores nothing and reports nothing.
class AboutSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    // The four links in order: website, feedback, privacy, terms.
    const QList<QPushButton*>& links() const { return m_links; }
    // Where each link leads.
    QUrl destination(QPushButton* link) const;

private:
    SettingsServices m_services;
    QLabel* m_version = nullptr;
    QList<QPushButton*> m_links;
};

} // namespace mk
