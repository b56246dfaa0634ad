#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace mk {

// One release offered by the update feed.
struct AppcastItem {
    QString title;
    QString version;
    // Empty for the default channel; "beta" for the beta channel.
    QString channel;
    // The release's download page; the app only ever opens it in a browser.
    QUrl link;
    // The release notes page, when the feed names one. Not covered by the
    // signature: the updater shows it only on the release page's own host.
    QUrl releaseNotes;
    // Ed25519 over signedPayload(), base64 in the feed.
    QByteArray signature;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

// The update feed: an RSS-style document whose <channel> holds <item>s, each
// with <title>, <version>, an optional <channel>, <link>, an optional
// <releaseNotesLink> and <signature> (namespace prefixes are ignored):
//
//   <rss><channel><item>
//     <title>Marrowick 1.5</title><version>1.5</version>
//     <link>https://example.org/marrowick/1.5</link>
//     <signature>base64…</signature>
//   </item></channel></rss>
class Appcast {
public:
    Appcast() = delete;

    // Every item, in feed order; nothing when the document is not well-formed
    // XML. Items without a version or a link are skipped.
    static std::optional<QList<AppcastItem>> parse(const QByteArray& xml);

    // The bytes an item's signature covers: a fixed tag and the version,
    // channel and link, one per line, so none of them can be swapped for
    // another release's without breaking the signature.
    static QByteArray signedPayload(const AppcastItem& item);

    // Whether the item's signature matches publicKey (raw 32 bytes).
    static bool verify(const AppcastItem& item, const QByteArray& publicKey);
};

} // namespace mk
