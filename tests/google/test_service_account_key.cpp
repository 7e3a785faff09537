#include "google/core/google_api.h"
#include "google/core/service_account_key.h"
#include "google_test_keys.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestServiceAccountKey : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_key = makeRsaKey();
        QVERIFY(m_key);
        m_pem = privatePem(m_key.get());
    }

    // Files that are not a usable key: each is refused with a sentence that says why.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("said");
        const QString email = u"pusher@torvane-test.iam.gserviceaccount.com"_s;
        const QString tokenUri = u"https://oauth2.googleapis.com/token"_s;
        QTest::newRow("missing") << QByteArray() << u"does not exist"_s;
        QTest::newRow("not json") << QByteArray("-----BEGIN PRIVATE KEY-----\n") << u"not a JSON object"_s;
        QTest::newRow("user credentials")
            << keyJson(m_pem, email, tokenUri, u"authorized_user"_s) << u"its type is \"authorized_user\""_s;
        QTest::newRow("no private key") << keyJson({}, email, tokenUri) << u"it has no private_key"_s;
        QTest::newRow("no email") << keyJson(m_pem, {}, tokenUri) << u"it has no client_email"_s;
        QTest::newRow("plain http token address")
            << keyJson(m_pem, email, u"http://oauth2.example.com/token"_s) << u"is not an https address"_s;
        QByteArray damaged = m_pem;
        damaged[damaged.size() / 2] = '!';
        QTest::newRow("damaged key") << keyJson(damaged, email, tokenUri) << u"damaged or not an RSA key"_s;
        QTest::newRow("not rsa") << keyJson(privatePem(makeEcKey().get()), email, tokenUri)
                                 << u"damaged or not an RSA key"_s;
    }
    void refusedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        const QString path = m_dir.filePath(u"refused.json"_s);
        QFile::remove(path);
        if (!content.isEmpty())
            QVERIFY(writeFile(path, content, kOwnerOnly));
        const ServiceAccountKey::Loaded loaded = ServiceAccountKey::load(path);
        QVERIFY(!loaded.key);
        QVERIFY2(loaded.problem.contains(said), qPrintable(loaded.problem));
        QVERIFY(!loaded.problem.contains(u"PRIVATE KEY"_s));
    }

    // A key readable by others still loads, with the warning; the owner's own key loads quietly.
    void permissions_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("warned");
        QTest::newRow("0600") << 0600 << false;
        QTest::newRow("0400") << 0400 << false;
        QTest::newRow("0640") << 0640 << true;
        QTest::newRow("0604") << 0604 << true;
    }
    void permissions() {
        QFETCH(int, mode);
        QFETCH(bool, warned);
        // Qt's permission flags hold the owner, group and other digits of the mode one hex digit apart.
        const auto permissions =
            QFileDevice::Permissions::fromInt(((mode >> 6) << 12) | (((mode >> 3) & 7) << 4) | (mode & 7));
        const QString path = m_dir.filePath(u"mode.json"_s);
        QFile::remove(path);
        QVERIFY(writeFile(path, keyJson(m_pem, u"a@b.iam.gserviceaccount.com"_s, u"https://o.example/token"_s),
                          permissions));
        const ServiceAccountKey::Loaded loaded = ServiceAccountKey::load(path);
        QVERIFY2(loaded.key, qPrintable(loaded.problem));
        QCOMPARE(loaded.warning.contains(u"anyone on this machine can use this key"_s), warned);
        QCOMPARE(loaded.key->clientEmail(), u"a@b.iam.gserviceaccount.com"_s);
        QCOMPARE(loaded.key->tokenUri(), QUrl(u"https://o.example/token"_s));
    }

    // A credential goes to https only; plain http to a loopback address only while a stand-in is named.
    void addresses() {
        const QUrl local(u"http://127.0.0.1:8080/token"_s);
        qunsetenv(kGoogleApiEnvironment);
        QVERIFY(isAllowedGoogleAddress(QUrl(u"https://oauth2.googleapis.com/token"_s)));
        QVERIFY(!isAllowedGoogleAddress(local));
        QCOMPARE(inspectionAddress(), QUrl(u"https://searchconsole.googleapis.com/v1/urlInspection/index:inspect"_s));
        qputenv(kGoogleApiEnvironment, "http://127.0.0.1:8080/");
        QVERIFY(isAllowedGoogleAddress(local));
        QVERIFY(!isAllowedGoogleAddress(QUrl(u"http://example.com/token"_s)));
        QCOMPARE(sitesAddress(), QUrl(u"http://127.0.0.1:8080/webmasters/v3/sites"_s));
        qunsetenv(kGoogleApiEnvironment);
    }

private:
    QTemporaryDir m_dir;
    Pkey m_key;
    QByteArray m_pem;
};

QTEST_GUILESS_MAIN(TestServiceAccountKey)
#include "test_service_account_key.moc"
