/*
 * Reads the update feed's XML into items and checks an item's signature over its version, channel
 * and link. parse() makes no signature check, so a caller must pass each item through verify()
 * before relying on it.
 */
#include "updater/Appcast.h"

#include "platform/Ed25519.h"

#include <QXmlStreamReader>

namespace mk {

std::optional<QList<AppcastItem>> Appcast::parse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    std::optional<AppcastItem> current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"item") {
                // Until the first item opens, current is empty, so the outer channel element is
                // passed over instead of being read as text.
                current = AppcastItem{};
            } else if (current) {
                // A nested <channel> inside an item names the release channel.
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (name == u"title")
                    current->title = text;
                else if (name == u"version")
                    current->version = text;
                else if (name == u"channel")
                    current->channel = text;
                else if (name == u"link")
                    current->link = QUrl(text, QUrl::StrictMode);
                else if (name == u"releaseNotesLink")
                    current->releaseNotes = QUrl(text, QUrl::StrictMode);
                else if (name == u"signature")
                    current->signature = QByteArray::fromBase64(text.toLatin1());
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && current) {
            if (!current->version.isEmpty() && current->link.isValid())
                items.append(*current);
            current.reset();
        }
    }
    // An error late in the document discards the items already read too.
    if (reader.hasError())
        return std::nullopt;
    return items;
}

QByteArray Appcast::signedPayload(const AppcastItem& item)
{
    // The signer must produce exactly these bytes. Version 1.5 on the default channel gives the
    // tag line, "1.5", an empty line and the percent-encoded link, each ended by a newline.
    return QByteArrayLiteral("marrowick-appcast-v1\n") + item.version.toUtf8() + '\n' + item.channel.toUtf8() + '\n' +
           item.link.toEncoded() + '\n';
}

bool Appcast::verify(const AppcastItem& item, const QByteArray& publicKey)
{
    return Ed25519::verify(publicKey, signedPayload(item), item.signature);
}

} // namespace mk
