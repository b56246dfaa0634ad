/*
 * Checks small parts of account sign-in by themselves: password records, ids and secrets,
 * submitted forms, waits after wrong guesses, and HTML escaping. The tests share no state, so
 * their order does not matter. The limiter test also opens a store, because the failure counts
 * live there. Times are passed in as numbers, so nothing has to sleep.
 */
#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/FormFields.h"
#include "cloud/identity/GuessLimiter.h"
#include "cloud/identity/HtmlText.h"
#include "cloud/identity/ScryptPassword.h"
#include "cloud/identity/SqliteAccountStore.h"

#include <gtest/gtest.h>

namespace mk {

namespace {

TEST(ScryptPasswordTest, ARecordCarriesItsCostAndChecksOnlyItsPassword)
{
    // {5, 2, 1} is ln, r and p. verify is given no cost, so it has to read it back from the
    // record.
    const auto record = ScryptPassword::hash(QStringLiteral("pässword 1"), {5, 2, 1});
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->startsWith("$scrypt$ln=5,r=2,p=1$"));
    EXPECT_FALSE(record->contains("pässword"));
    EXPECT_TRUE(ScryptPassword::verify(QStringLiteral("pässword 1"), *record));
    EXPECT_FALSE(ScryptPassword::verify(QStringLiteral("pässword 2"), *record));
    EXPECT_FALSE(ScryptPassword::verify(QString(), *record));
    // The same password never gives the same record: every one has its own salt.
    EXPECT_NE(*ScryptPassword::hash(QStringLiteral("pässword 1"), {5, 2, 1}), *record);
}

TEST(ScryptPasswordTest, DamagedOrUnreasonableRecordsNeverMatch)
{
    const QByteArray good = *ScryptPassword::hash(QStringLiteral("pw"), ScryptCost::minimal());
    // A record begins with '$', so parts[0] is empty, parts[1] is the scheme, parts[2] the cost,
    // parts[3] the salt and parts[4] the hash.
    const QList<QByteArray> parts = good.split('$');
    for (const QByteArray& record :
         {QByteArray(), QByteArray("!"), QByteArray("$scrypt$ln=4,r=1,p=1$") + parts[3],
          QByteArray("$bcrypt$ln=4,r=1,p=1$") + parts[3] + '$' + parts[4],
          QByteArray("$scrypt$ln=40,r=8,p=1$") + parts[3] + '$' + parts[4], // would ask for terabytes
          QByteArray("$scrypt$ln=4,r=1,p=1,q=2$") + parts[3] + '$' + parts[4],
          QByteArray("$scrypt$ln=4,r=1,p=1$") + parts[3] + "$AAAA"})
        EXPECT_FALSE(ScryptPassword::verify(QStringLiteral("pw"), record)) << record.toStdString();
}

TEST(AccountTokensTest, AccountIdsAreLowerCaseVersion7UuidsCarryingTheTime)
{
    // The milliseconds fill the first 48 bits, so 0x0123456789ab reads back as 01234567-89ab; the
    // 7 after it is the version digit.
    const auto id = AccountTokens::newAccountId(Timestamp::fromMillis(0x0123456789ab));
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->startsWith(QStringLiteral("ca_01234567-89ab-7")));
    EXPECT_EQ(id->size(), 3 + 36);
    // Past the 3 characters of ca_, character 19 of a UUID holds its variant, which allows just
    // these four digits.
    EXPECT_TRUE(QStringLiteral("89ab").contains(id->at(3 + 19)));
    EXPECT_EQ(*id, id->toLower());
    EXPECT_NE(*AccountTokens::newAccountId(Timestamp::fromMillis(0x0123456789ab)), *id);

    const auto secret = AccountTokens::newSecret(AccountTokens::sessionPrefix);
    EXPECT_TRUE(secret->startsWith(QStringLiteral("cas_")));
    EXPECT_EQ(secret->size(), 4 + 43);
    EXPECT_EQ(AccountTokens::digest(*secret).size(), 32);
}

TEST(FormFieldsTest, ReadsASubmittedForm)
{
    const auto fields = FormFields::parse("email=a%2Bb%40example.com&password=two+words%21&empty=&action=sign_in");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->value(QStringLiteral("email")), QStringLiteral("a+b@example.com"));
    EXPECT_EQ(fields->value(QStringLiteral("password")), QStringLiteral("two words!"));
    EXPECT_EQ(fields->value(QStringLiteral("empty")), QString());
    EXPECT_EQ(FormFields::parse("name=%C3%A9")->value(QStringLiteral("name")), QStringLiteral("é"));
    // In order: a repeated name, an empty name, an escape that is not hex, an escape cut short,
    // and a byte that UTF-8 never uses.
    for (const QByteArray& bad :
         {QByteArray("a=1&a=2"), QByteArray("=x"), QByteArray("a=%zz"), QByteArray("a=%4"), QByteArray("a=%FF")})
        EXPECT_FALSE(FormFields::parse(bad)) << bad.toStdString();
}

TEST(GuessLimiterTest, AForgivenFailureTakesBackItsWait)
{
    const auto store = SqliteAccountStore::open({});
    ASSERT_TRUE(store);
    GuessLimiter limiter(QStringLiteral("test"), GuessLimiter::Limits{1, 1000, 60'000, 600'000});
    const QString key = QStringLiteral("k");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.failed(*store, key, 0));
    // The first failure is free, the second costs 1000 ms and the third 2000. Forgiving walks the
    // same steps back: 2000, 1000, 0.
    EXPECT_EQ(*limiter.waitMs(*store, key, 0), 2000);
    limiter.forgiveOne(*store, key);
    EXPECT_EQ(*limiter.waitMs(*store, key, 0), 1000);
    limiter.forgiveOne(*store, key);
    EXPECT_EQ(*limiter.waitMs(*store, key, 0), 0);
    limiter.forgiveOne(*store, key);
    EXPECT_EQ(store->guesses(QStringLiteral("test"), key)->failures, 0);
}

TEST(HtmlTextTest, EscapesEveryCharacterWithAMeaningInMarkup)
{
    // The ampersand has to be escaped before or together with the rest: replaced last, it would
    // turn &lt; into &amp;lt;.
    EXPECT_EQ(escapeHtml(QStringLiteral("<a href=\"x\" title='y'>&</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;"));
}

} // namespace

} // namespace mk
