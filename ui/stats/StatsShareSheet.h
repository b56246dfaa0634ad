#pragma once

#include "platform/Timestamp.h"
#include "stats/ShareCardFormat.h"
#include "stats/ShareCardTemplate.h"

#include <QDialog>
#include <QImage>
#include <QMap>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace mk {

class Clock;
class Desktop;
class FirestoreService;
class ShareCardPreviewButton;
struct ShareCardLook;
struct StatsCalculator;
class StatsStore;

// Turns the statistics into a picture: one live preview per template, a
// Story/Post choice, "Share", which renders the chosen card at full size and
// hands the image on through the clipboard, from where any app takes it, and
// "Save Image…", which writes it to a file through the desktop's save dialog.
class StatsShareSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr; // required
        // Null: the system clock and the real desktop.
        const Clock* clock = nullptr;
        Desktop* desktop = nullptr;
    };

    explicit StatsShareSheet(Services services, QWidget* parent = nullptr);
    ~StatsShareSheet() override;

    ShareCardTemplate selectedTemplate() const { return m_template; }
    ShareCardFormat selectedFormat() const { return m_format; }
    // A calculator over the store as it is now.
    StatsCalculator stats() const;
    ShareCardLook look() const;

    // Renders the chosen card at full size and hands it to the desktop.
    void shareCard();
    // Renders the chosen card at full size and writes it as a PNG file where
    // the user picks in the save dialog; the note under the cards says where
    // it went.
    void saveImage();
    // The image the last share or save handed on.
    const QImage& lastSharedImage() const { return m_lastShared; }
    // "Marrowick_Stats_" + the day of `now` as yyyy-MM-dd + ".png".
    static QString suggestedImageName(Timestamp now);

    ShareCardPreviewButton* templateButton(ShareCardTemplate kind) const { return m_templates.value(kind); }
    QAbstractButton* formatButton(ShareCardFormat format) const { return m_formats.value(format); }
    QAbstractButton* shareButton() const { return m_share; }
    QAbstractButton* saveImageButton() const { return m_save; }
    QScrollArea* templateStrip() const { return m_strip; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    QLabel* copiedNote() const { return m_copied; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildTemplateRow();
    QWidget* buildFormatSelector();
    void select(ShareCardTemplate kind);
    void select(ShareCardFormat format);
    void applyColors();
    void repaintPreviews();

    Services m_services;
    // The store's figures, as this sheet reads them.
    StatsStore* m_store;
    ShareCardTemplate m_template = ShareCardTemplate::streak;
    ShareCardFormat m_format = ShareCardFormat::story;
    QMap<ShareCardTemplate, ShareCardPreviewButton*> m_templates;
    QMap<ShareCardFormat, QAbstractButton*> m_formats;
    QWidget* m_track = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_dismiss = nullptr;
    QAbstractButton* m_share = nullptr;
    QAbstractButton* m_save = nullptr;
    QScrollArea* m_strip = nullptr;
    QLabel* m_copied = nullptr;
    QImage m_lastShared;
};

} // namespace mk
