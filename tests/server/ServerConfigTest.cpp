/*
 * Checks how the server's settings are read from command-line arguments and an optional file,
 * without starting a server. A table of cases feeds one parameterized test, which writes the row's
 * file into a scratch folder, hands the arguments to ServerConfig::fromArguments and expects
 * either a configuration or an error with a given text. Two further tests cover which source wins
 * when both give a setting, and whether the manual page and the shipped settings file keep up with
 * ServerConfig::keys().
 */
#include "server/ServerConfig.h"
#include "support/ParamNames.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mk::server::ServerConfig;

namespace {

// One row of the table. "$DIR" is replaced in both the arguments and the file text, so a file can
// name paths in the same folder as the flags do.
struct ConfigCase {
    QString name;
    QStringList arguments; // "$DIR" stands for a scratch folder
    QString fileText; // written to $DIR/server.conf when set
    QString errorContains; // empty: the configuration is accepted
};

// A row that expects an error may have several faults, and its text pins which one is reported.
// The "unknown option" row also lacks a database, yet must be told of --colour. Rows that are
// accepted must listen on a loopback address, since the test checks that of each.
const ConfigCase configCases[] = {
    {"loopback plain text",
     {"--listen", "127.0.0.1:8080", "--database", "dbname=mk", "--key-folder", "$DIR/keys"},
     {},
     {}},
    {"IPv6 loopback", {"--listen", "[::1]:0", "--database", "dbname=mk", "--key-folder", "$DIR/keys"}, {}, {}},
    {"flags win over the file",
     {"--config", "$DIR/server.conf", "--listen", "127.0.0.1:5"},
     "# comment\nlisten = 10.1.2.3:443\ndatabase = host=/run/postgresql dbname=mk\nkey-folder = $DIR/keys\n",
     {}},
    {"no listen address", {"--database", "dbname=mk", "--key-folder", "$DIR/keys"}, {}, "no listen address"},
    {"plain text off loopback",
     {"--listen", "0.0.0.0:8443", "--database", "dbname=mk", "--key-folder", "$DIR/keys"},
     {},
     "refusing plain HTTP"},
    {"file asks for plain text off loopback",
     {"--config", "$DIR/server.conf"},
     "listen = 192.168.1.5:80\ndatabase = dbname=mk\nkey-folder = $DIR/keys\n",
     "refusing plain HTTP"},
    {"port out of range",
     {"--listen", "127.0.0.1:70000", "--database", "x", "--key-folder", "$DIR/k"},
     {},
     "not ADDRESS:PORT"},
    {"host name instead of address",
     {"--listen", "example.org:80", "--database", "x", "--key-folder", "$DIR/k"},
     {},
     "not ADDRESS:PORT"},
    {"no database", {"--listen", "127.0.0.1:1", "--key-folder", "$DIR/k"}, {}, "no database"},
    {"no key folder on an SQLite file",
     {"--listen", "127.0.0.1:1", "--database", "sqlite:$DIR/d.db"},
     {},
     "no key folder"},
    {"no key folder on PostgreSQL", {"--listen", "127.0.0.1:1", "--database", "dbname=mk"}, {}, {}},
    {"key folder is a file",
     {"--listen", "127.0.0.1:1", "--database", "x", "--key-folder", "$DIR/server.conf"},
     "x = y\n",
     "is not a folder"},
    {"certificate without key",
     {"--listen", "0.0.0.0:1", "--database", "x", "--key-folder", "$DIR/k", "--certificate", "$DIR/c.pem"},
     {},
     "needs both"},
    {"unreadable certificate",
     {"--listen", "0.0.0.0:1", "--database", "x", "--key-folder", "$DIR/k", "--certificate", "$DIR/none.pem",
      "--private-key", "$DIR/none.key"},
     {},
     "not a readable PEM certificate"},
    {"unknown option", {"--listen", "127.0.0.1:1", "--colour", "blue"}, {}, "unknown option --colour"},
    {"unknown key in the file", {"--config", "$DIR/server.conf"}, "listen = 127.0.0.1:1\npassword = x\n", "line 2"},
    {"missing file", {"--config", "$DIR/absent.conf"}, {}, "cannot read the configuration file"},
    {"flag without value", {"--listen"}, {}, "--listen needs a value"},
    {"public address behind a proxy",
     {"--listen", "127.0.0.1:8080", "--database", "x", "--key-folder", "$DIR/k", "--public-url", "http://localhost:80"},
     {},
     {}},
    {"public address of another scheme",
     {"--listen", "127.0.0.1:8080", "--database", "x", "--key-folder", "$DIR/k", "--public-url",
      "https://h.example.org"},
     {},
     "is not http://HOST[:PORT]"},
    {"public address with a path",
     {"--listen", "127.0.0.1:8080", "--database", "x", "--key-folder", "$DIR/k", "--public-url", "http://localhost/x"},
     {},
     "(no path)"},
};

MK_PRINT_ROW_AS(ConfigCase, name)

class ServerConfigTest : public ::testing::TestWithParam<ConfigCase> {};

} // namespace

TEST_P(ServerConfigTest, AcceptsOrNamesTheFault)
{
    const ConfigCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Without file text no server.conf is made, so a row that names it must also set the text. The
    // file closes at the end of this block, which puts its bytes on disk before the configuration
    // is read.
    if (!c.fileText.isEmpty()) {
        QFile file(dir.filePath("server.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QString::replace changes the string in place, so it works on a copy and leaves the
        // shared const row as it was.
        file.write(QString(c.fileText).replace("$DIR", dir.path()).toUtf8());
    }
    QStringList args;
    for (const QString& a : c.arguments)
        args << QString(a).replace("$DIR", dir.path());
    QString error;
    const auto config = ServerConfig::fromArguments(args, &error);
    if (c.errorContains.isEmpty()) {
        ASSERT_TRUE(config) << error.toStdString();
        EXPECT_TRUE(config->address.isLoopback());
    } else {
        EXPECT_FALSE(config);
        EXPECT_TRUE(error.contains(c.errorContains)) << error.toStdString();
    }
}

// --config stands between the two flags, so neither "the last one wins" nor "the first one wins"
// would pass. The port must be 7 from the flag, not 1 from the file. It also covers the
// --listen=VALUE form.
TEST(ServerConfig, FlagsOverrideTheFileWhateverTheirOrder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("server.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("listen = 127.0.0.1:1\ndatabase = dbname=file\nkey-folder = /tmp/k\n");
    // Written bytes may still sit in QFile's buffer; closing flushes them before fromArguments
    // opens the file by its path.
    file.close();
    QString error;
    const auto config = ServerConfig::fromArguments(
        {"--database", "dbname=flag", "--config", dir.filePath("server.conf"), "--listen=127.0.0.1:7"}, &error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->database, "dbname=flag");
    EXPECT_EQ(config->port, 7);
    EXPECT_FALSE(config->usesTls());
}

// GoogleTest needs test names that are unique and free of spaces, while the row names are plain
// phrases, so the index goes along with the name.
INSTANTIATE_TEST_SUITE_P(Cases, ServerConfigTest, ::testing::ValuesIn(configCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

// The manual page lists every setting, and the shipped settings file shows
// each with its default.
TEST(ServerConfig, EveryKeyIsInTheManualAndTheShippedSettings)
{
    const auto read = [](const char* path) {
        QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../packaging/server/") + QLatin1String(path));
        // EXPECT and not ASSERT, because a fatal assertion returns void and this lambda returns a
        // QString. If the file can't be opened the text is empty, and the checks for the keys fail
        // too.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(file.readAll());
    };
    const QString manual = read("marrowick-server.1");
    const QString shipped = read("marrowick-server.conf");
    for (const QString& key : ServerConfig::keys()) {
        SCOPED_TRACE(key.toStdString());
        // The key must stand on a .B or .BR line, either first or after a space or a quote. The
        // multiline option lets ^ match at each line rather than only at the start of the text.
        EXPECT_TRUE(manual.contains(QRegularExpression(QStringLiteral("^\\.BR? (.*[ \"])?%1\\b").arg(key),
                                                       QRegularExpression::MultilineOption)));
        // Passes for a setting in force ("key = ") and for one commented out ("#key = "), but not
        // with a space after the # sign.
        EXPECT_TRUE(shipped.contains(
            QRegularExpression(QStringLiteral("^#?%1 = ").arg(key), QRegularExpression::MultilineOption)));
    }
}
