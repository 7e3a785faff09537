#include "history/core/history_schema.h"
#include "history/core/history_store.h"
#include "history/history_backends.h"
#include "submit/core/run_report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using V = ResultRecord::Verdict;

ResultRecord record(const QString& title, V verdict, int batch = 0) {
    ResultRecord r;
    r.title = title;
    r.url = "https://" + title + ".test/indexnow?key=k&x=%1";
    r.verdict = verdict;
    r.httpStatus = verdict == V::Ok ? 200 : verdict == V::Error ? 403 : 0;
    r.failure = verdict == V::Skipped ? NetworkFailure::Timeout : NetworkFailure::None;
    r.error = verdict == V::Skipped ? "Timed out, \"quoted\"" : "";
    r.pageTitle = "Page ✓";
    r.reason = "Line 1\r\nLine 2,";
    r.milliseconds = 1234;
    r.meaning = "Meaning of " + title;
    r.keyFile = verdict == V::Error ? "The key file was not found." : "";
    if (batch > 0) {
        r.batchSize = batch;
        r.batchFirst = "https://site.test/a";
        r.batchLast = "https://site.test/z";
        r.batchBody = R"({"host":"site.test","urlList":["https://site.test/ü"]})";
    }
    return r;
}

HistoryJob job(const QString& host, HistoryJob::Kind kind = HistoryJob::Kind::Announcement,
               const QString& profile = "/p/site.tvp") {
    HistoryJob j;
    j.kind = kind;
    j.face = HistoryJob::Face::CommandLine;
    j.profilePath = profile;
    j.siteHost = host;
    j.dateRule = "every page";
    j.sharedNotices = {"These engines share what they receive; one of them is enough: A, B"};
    return j;
}

QList<HistoryPage> pages(int from, int to, const QDateTime& lastmod = {}) {
    QList<HistoryPage> list;
    for (int i = from; i < to; ++i)
        list.append({QString("https://site.test/page-%1").arg(i), lastmod, false});
    return list;
}

QDateTime at(int day, int hour = 12) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), QTimeZone::utc());
}

// The child process of a job announcing pages [from, from + count) in batches of 20: claims
// each batch, records an OK answer for what it was given, and prints those addresses.
int claimAndSend(const QString& where, int from, int count) {
    HistoryStore store(historyLocation(where));
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.message()));
        return 3;
    }
    const qint64 id = store.beginJob(job("site.test"));
    for (int start = from; start < from + count; start += 20) {
        const QList<HistoryPage> batch = pages(start, start + 20, at(1));
        QList<HistoryPage> mine;
        for (const qsizetype index : store.claimPages(id, "engine:E", batch))
            mine.append(batch[index]);
        if (mine.isEmpty())
            continue;
        if (!store.addAnnouncementRecord(id, record("E", V::Ok, int(mine.size())), "engine:E", mine)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.message()));
            return 4;
        }
        for (const HistoryPage& page : mine)
            std::printf("%s\n", qPrintable(page.address));
        std::fflush(stdout);
    }
    return store.finishJob(id, {}) ? 0 : 5;
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

private:
    HistoryBackends m_backends;

#define FRESH_HISTORY(var)                                                                                             \
    QFETCH(bool, postgres);                                                                                            \
    if (postgres && !m_backends.postgres())                                                                            \
        QSKIP(qPrintable(m_backends.problem()));                                                                       \
    const QString var = m_backends.fresh(postgres);                                                                    \
    QVERIFY(!var.isEmpty())

private slots:
    void initTestCase() {
        QVERIFY2(m_backends.start(), qPrintable(m_backends.problem()));
    }
    void cleanupTestCase() {
        m_backends.stop();
    }

    void location_data() {
        QTest::addColumn<QString>("explicitValue");
        QTest::addColumn<bool>("noHistory");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown"); // display(), or problem when set
        using K = HistoryLocation::Kind;
        QTest::newRow("state home") << "" << false << QStringList{"XDG_STATE_HOME=/s", "HOME=/h"} << int(K::SqliteFile)
                                    << "/s/torvane/history.sqlite";
        QTest::newRow("home when unset") << "" << false << QStringList{"HOME=/h"} << int(K::SqliteFile)
                                         << "/h/.local/state/torvane/history.sqlite";
        QTest::newRow("relative state home ignored") << "" << false << QStringList{"XDG_STATE_HOME=rel", "HOME=/h"}
                                                     << int(K::SqliteFile) << "/h/.local/state/torvane/history.sqlite";
        QTest::newRow("environment") << "" << false << QStringList{"TORVANE_HISTORY=/x/h.db", "HOME=/h"}
                                     << int(K::SqliteFile) << "/x/h.db";
        QTest::newRow("explicit first") << "/y/h.db" << false << QStringList{"TORVANE_HISTORY=/x/h.db"}
                                        << int(K::SqliteFile) << "/y/h.db";
        QTest::newRow("none") << "/y/h.db" << true << QStringList{} << int(K::None) << "";
        QTest::newRow("postgresql, password hidden")
            << "postgresql://ann:s3cret@db.test:5433/hist?sslmode=require" << false << QStringList{} << int(K::Postgres)
            << "postgresql://ann@db.test:5433/hist";
        QTest::newRow("postgresql without database")
            << "postgresql://db.test/" << false << QStringList{} << int(K::None) << "not of the form";
    }
    void location() {
        QFETCH(QString, explicitValue);
        QFETCH(bool, noHistory);
        QFETCH(QStringList, environment);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QProcessEnvironment env;
        for (const QString& pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const HistoryLocation location = historyLocation(explicitValue, noHistory, env);
        QCOMPARE(int(location.kind), kind);
        if (location.problem.isEmpty())
            QCOMPARE(location.display(), shown);
        else
            QVERIFY2(location.problem.contains(shown), qPrintable(location.problem));
        if (location.kind == HistoryLocation::Kind::Postgres && explicitValue.contains("s3cret")) {
            QCOMPARE(location.password, QString("s3cret"));
            QCOMPARE(location.options, QStringList{"sslmode=require"});
        }
    }

    // Jobs and records written and read back as the report has them; the file is made at the
    // first job only, private to its owner.
    void jobsAndRecords_data() {
        HistoryBackends::addRows();
    }
    void jobsAndRecords() {
        FRESH_HISTORY(where);
        HistoryStore store(historyLocation(where));
        QVERIFY(store.open());
        QVERIFY(store.jobs().isEmpty());
        if (!postgres)
            QVERIFY(!QFileInfo::exists(QFileInfo(where).path())); // opening and reading made nothing
        store.setClock([] { return at(1); });
        const qint64 first = store.beginJob(job("site.test", HistoryJob::Kind::Submit));
        QVERIFY2(first >= 0, qPrintable(store.message()));
        if (!postgres) {
            QCOMPARE(QFileInfo(where).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
            QCOMPARE(QFileInfo(QFileInfo(where).path()).permissions() & 0x0777,
                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        }
        RunResults submitted;
        submitted.records = {record("A", V::Ok), record("B", V::Error), record("C", V::Skipped)};
        for (const ResultRecord& r : submitted.records)
            QVERIFY2(store.addRecord(first, r), qPrintable(store.message()));
        QVERIFY(store.finishJob(first, at(1, 13)));
        store.setClock([] { return at(2); });
        const qint64 second = store.beginJob(job("site.test"));
        const QList<ResultRecord> batches{record("A", V::Ok, 2), record("B", V::Error, 2)};
        for (const ResultRecord& r : batches)
            QVERIFY(store.addAnnouncementRecord(second, r, "engine:" + r.title, pages(0, 2)));
        store.beginJob(job("other.test", HistoryJob::Kind::Submit, "/p/other.tvp"));

        // Another connection reads what this one wrote.
        HistoryStore reader(historyLocation(where));
        QVERIFY(reader.open());
        const QList<HistoryJob> all = reader.jobs();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[1].id, second);
        QCOMPARE(all[1].kind, HistoryJob::Kind::Announcement);
        QCOMPARE(all[1].okCount, 1);
        QCOMPARE(all[1].errorCount, 1);
        QCOMPARE(all[2].skippedCount, 1);
        QCOMPARE(all[2].siteHost, QString("site.test"));
        QCOMPARE(all[2].finished, at(1, 13).toLocalTime());
        QCOMPARE(reader.jobs("/p/site.tvp").size(), 2);
        QCOMPARE(reader.lastJobOf("/p/site.tvp"), second);

        RunResults back = reader.jobResults(first);
        submitted.started = at(1).toLocalTime();
        submitted.finished = at(1, 13).toLocalTime();
        submitted.profilePath = "/p/site.tvp";
        QCOMPARE(back.sharedNotices, job("x").sharedNotices);
        QCOMPARE(runReportJson(back), runReportJson(submitted));
        QCOMPARE(back.records[2].failure, NetworkFailure::Timeout);
        const QList<ResultRecord> failed = reader.failedRecords(second);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0].batchBody, batches[1].batchBody); // enough to send the batch again

        QStringList standing; // title: last Submit, last announcement
        for (const EngineStanding& engine : reader.standing("site.test"))
            standing.append(QString("%1: %2 %3, %4")
                                .arg(engine.title, verdictText(engine.submitVerdict),
                                     engine.submitTime.toUTC().toString("d"), verdictText(engine.announceVerdict)));
        QCOMPARE(standing, (QStringList{"A: OK 1, OK", "B: ERROR 1, ERROR", "C: SKIPPED 1, PENDING"}));
    }

    // Each site keeps its newest jobs' records; page states stay; forgetting one site leaves
    // the others.
    void boundAndForget_data() {
        HistoryBackends::addRows();
    }
    void boundAndForget() {
        FRESH_HISTORY(where);
        HistoryStore store(historyLocation(where));
        QVERIFY(store.open());
        store.setJobsKeptPerSite(3);
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i) {
            ids.append(store.beginJob(job("site.test")));
            store.addAnnouncementRecord(ids.back(), record("A", V::Ok, 1), "engine:A", pages(i, i + 1));
        }
        store.beginJob(job("other.test"));
        QCOMPARE(store.jobs("/p/site.tvp").size(), 4); // site.test's newest three, and other.test's
        QVERIFY(store.jobResults(ids[1]).records.isEmpty());
        QCOMPARE(store.jobResults(ids[2]).records.size(), 1);
        QCOMPARE(store.pageHistory("site.test", "engine:A").size(), 5);
        QVERIFY(store.forgetSite("site.test"));
        QCOMPARE(store.pageHistory("site.test", "engine:A").size(), 0);
        QCOMPARE(store.jobs().size(), 1);
        QCOMPARE(store.jobs().first().siteHost, QString("other.test"));
    }

    // What was announced OK, when, and what has left the sitemap since.
    void classification_data() {
        HistoryBackends::addRows();
    }
    void classification() {
        FRESH_HISTORY(where);
        HistoryStore store(historyLocation(where));
        QVERIFY(store.open());
        store.setClock([] { return at(5); });
        const qint64 id = store.beginJob(job("site.test"));
        store.addAnnouncementRecord(id, record("A", V::Ok, 4), "shares:g", pages(0, 4, at(1)));
        store.addAnnouncementRecord(id, record("A", V::Error, 2), "shares:g", pages(4, 6, at(1)));
        QList<HistoryPage> now = pages(1, 7, at(1)); // page-0 left the sitemap
        now[0].lastmod = at(6);                      // page-1 changed after the announcement
        now[1].lastmod = {};                         // page-2 lost its date
        const PageClassification result = store.classifyPages("site.test", "shares:g", now, true);
        const QList<PageState> expected{PageState::Changed, PageState::Unchanged, PageState::Unchanged,
                                        PageState::New,     PageState::New,       PageState::New};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(result.pages[i].state, expected[i]);
        QCOMPARE(result.gone.size(), 1);
        QCOMPARE(result.gone[0].address, QString("https://site.test/page-0"));
        QCOMPARE(pageStateText(result.pages[0]), QString("Changed since 2026-12-05"));
        QCOMPARE(result.toAnnounce(now), (QStringList{now[0].address, now[3].address, now[4].address, now[5].address,
                                                      "https://site.test/page-0"}));
        QCOMPARE(store.classifyPages("site.test", "engine:other", now, true).count(PageState::New), 6);
        QCOMPARE(store.classifyPages("site.test", "shares:g", now, false).gone.size(), 0);

        // A date that moved, though still before the announcement, is a change; a failed send
        // keeps it one, an OK one ends it.
        const QList<HistoryPage> moved = pages(3, 4, at(3));
        for (const V verdict : {V::Error, V::Ok}) {
            QCOMPARE(store.classifyPages("site.test", "shares:g", moved, false).pages[0].state, PageState::Changed);
            QCOMPARE(store.claimPages(id, "shares:g", moved).size(), 1);
            store.addAnnouncementRecord(id, record("A", verdict, 1), "shares:g", moved);
        }
        QCOMPARE(store.classifyPages("site.test", "shares:g", moved, false).pages[0].state, PageState::Unchanged);

        // Announced as gone: not gone again.
        store.addAnnouncementRecord(id, record("A", V::Ok, 1), "shares:g", {{result.gone[0].address, {}, true}});
        QCOMPARE(store.classifyPages("site.test", "shares:g", now, true).count(PageState::Gone), 0);
    }

    // Two jobs on one history never send the same page to the same group for one change.
    void claims_data() {
        HistoryBackends::addRows();
    }
    void claims() {
        FRESH_HISTORY(where);
        QDateTime clock = at(5);
        HistoryStore a(historyLocation(where));
        HistoryStore b(historyLocation(where));
        QVERIFY(a.open() && b.open());
        a.setClock([&] { return clock; });
        b.setClock([&] { return clock; });
        const qint64 jobA = a.beginJob(job("site.test"));
        const qint64 jobB = b.beginJob(job("site.test"));
        const QList<HistoryPage> batch = pages(0, 3, at(4));
        QCOMPARE(a.claimPages(jobA, "shares:g", batch), (QList<qsizetype>{0, 1, 2}));
        QCOMPARE(b.claimPages(jobB, "shares:g", batch), QList<qsizetype>{});
        QCOMPARE(b.claimPages(jobB, "engine:other", batch).size(), 3); // another group
        a.addAnnouncementRecord(jobA, record("A", V::Ok, 2), "shares:g", batch.mid(0, 2));
        a.addAnnouncementRecord(jobA, record("A", V::Error, 1), "shares:g", batch.mid(2));
        // Answered OK: not to be sent again for that change; the failed one may be.
        QCOMPARE(b.claimPages(jobB, "shares:g", batch), QList<qsizetype>{2});
        QList<HistoryPage> changed = batch;
        changed[0].lastmod = at(6);
        clock = clock.addSecs(60);
        QCOMPARE(b.claimPages(jobB, "shares:g", changed), (QList<qsizetype>{0, 2})); // 2: still its own
        // A claim of a job that died ends after the time limit.
        const qint64 dead = a.beginJob(job("site.test"));
        QCOMPARE(a.claimPages(dead, "shares:g", pages(10, 11)).size(), 1);
        QCOMPARE(b.claimPages(jobB, "shares:g", pages(10, 11)).size(), 0);
        clock = clock.addSecs(HistoryStore::kClaimLifetimeSeconds + 1);
        QCOMPARE(b.claimPages(jobB, "shares:g", pages(10, 11)).size(), 1);
        QVERIFY(b.finishJob(jobB, {})); // releases what it held
        QCOMPARE(a.claimPages(dead, "shares:g", pages(10, 11)).size(), 1);
    }

    // A history of the first version is brought up to date, keeping what it held.
    void upgradeFromFirstVersion_data() {
        HistoryBackends::addRows();
    }
    void upgradeFromFirstVersion() {
        FRESH_HISTORY(where);
        const HistoryLocation location = historyLocation(where);
        const HistoryDialect dialect(postgres ? HistoryDialect::Backend::Postgres : HistoryDialect::Backend::Sqlite);
        {
            QSqlDatabase db = HistoryBackends::openDirectly(where, "v1");
            QVERIFY(db.isOpen());
            QSqlQuery query(db);
            const QStringList v1{
                "CREATE TABLE sites (id {id}, host TEXT NOT NULL UNIQUE)",
                "CREATE TABLE engine_groups (id {id}, name TEXT NOT NULL UNIQUE)",
                "CREATE TABLE jobs (id {id}, site_id BIGINT NOT NULL, kind INTEGER NOT NULL, face INTEGER NOT NULL, "
                "started BIGINT NOT NULL, finished BIGINT, profile TEXT NOT NULL, date_rule TEXT NOT NULL, "
                "shared_notices TEXT NOT NULL)",
                "CREATE TABLE records (job_id BIGINT NOT NULL, seq INTEGER NOT NULL, recorded BIGINT NOT NULL, "
                "title TEXT NOT NULL, url TEXT NOT NULL, verdict INTEGER NOT NULL, http_status INTEGER NOT NULL, "
                "failure INTEGER NOT NULL, error TEXT NOT NULL, page_title TEXT NOT NULL, reason TEXT NOT NULL, "
                "milliseconds BIGINT NOT NULL, meaning TEXT NOT NULL, key_file TEXT NOT NULL, batch_size INTEGER NOT "
                "NULL, batch_first TEXT NOT NULL, batch_last TEXT NOT NULL, batch_body TEXT NOT NULL, "
                "PRIMARY KEY (job_id, seq))",
                "CREATE TABLE pages (site_id BIGINT NOT NULL, hash BIGINT NOT NULL, address TEXT NOT NULL, "
                "PRIMARY KEY (site_id, hash))",
                "CREATE TABLE page_states (site_id BIGINT NOT NULL, group_id BIGINT NOT NULL, hash BIGINT NOT NULL, "
                "lastmod BIGINT, announced BIGINT NOT NULL, verdict INTEGER NOT NULL, ok_announced BIGINT, "
                "PRIMARY KEY (site_id, group_id, hash))",
                "INSERT INTO sites (host) VALUES ('site.test')",
                "INSERT INTO engine_groups (name) VALUES ('engine:A')",
                "INSERT INTO jobs (site_id, kind, face, started, profile, date_rule, shared_notices) "
                "VALUES (1, 1, 0, 1000, '/p/site.tvp', '', '')",
                QString("INSERT INTO page_states VALUES (1, 1, %1, NULL, 5000, 1, 5000)")
                    .arg(pageKey(u"https://site.test/page-0")),
                postgres ? "CREATE TABLE torvane_history (version INTEGER NOT NULL)" : "PRAGMA user_version = 1",
                postgres ? "INSERT INTO torvane_history VALUES (1)"
                         : QString("PRAGMA application_id = %1").arg(HistoryDialect::kSqliteApplicationId),
            };
            for (const QString& statement : v1)
                QVERIFY2(query.exec(dialect.tableSql(statement)), qPrintable(statement));
        }
        QSqlDatabase::removeDatabase("v1");
        HistoryStore store(location);
        QVERIFY2(store.open(), qPrintable(store.message()));
        QCOMPARE(store.jobs().size(), 1);
        QCOMPARE(store.classifyPages("site.test", "engine:A", pages(0, 1), false).count(PageState::Unchanged), 1);
        const qint64 id = store.beginJob(job("site.test"));
        QCOMPARE(store.claimPages(id, "engine:A", pages(1, 2)).size(), 1);       // the claims of version 2 work
        QCOMPARE(store.claimPages(id + 100, "engine:A", pages(1, 2)).size(), 1); // unknown job: not held back
    }

    // What is not a usable history is said once and left as it is; the job goes on without it.
    void unusableFile_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text file") << QByteArray("text") << "is not a Torvane history";
        QTest::newRow("other program's database") << QByteArray("foreign") << "is not a Torvane history";
        QTest::newRow("cut off") << QByteArray("truncated") << "is damaged";
        QTest::newRow("newer version") << QByteArray("newer") << "newer version of Torvane";
    }
    void unusableFile() {
        QFETCH(QByteArray, kind);
        QFETCH(QString, message);
        const QString path = m_backends.filePath("unusable-" + kind + ".sqlite");
        if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Dear diary,\n").repeated(20));
        } else if (kind == "foreign") {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("CREATE TABLE notes (text TEXT)"));
            }
            QSqlDatabase::removeDatabase("foreign");
        } else {
            {
                HistoryStore store(historyLocation(path));
                QVERIFY(store.open());
                const qint64 id = store.beginJob(job("site.test"));
                for (int i = 0; i < 200; ++i)
                    store.addRecord(id, record(QString(100, QChar('a' + i % 26)), V::Ok));
            }
            if (kind == "newer") {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
                db.setDatabaseName(path);
                QVERIFY(db.open() && QSqlQuery(db).exec("PRAGMA user_version = 99"));
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase("newer");
            } else {
                QFile file(path);
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        HistoryStore store(historyLocation(path));
        QVERIFY(!store.open());
        QVERIFY2(store.message().contains(message), qPrintable(store.message()));
        QVERIFY(store.message().contains("goes on without a history"));
        QCOMPARE(store.beginJob(job("site.test")), -1);
        QVERIFY(!store.addRecord(-1, record("A", V::Ok)));
        QCOMPARE(store.unstoredRecords().size(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A shared database may hold other programs' tables; only tables named as a history's,
    // without its mark, make it another program's, which is left as it is.
    void otherTablesInASharedDatabase_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a table of another name") << "notes" << true;
        QTest::newRow("a table named as a history's") << "jobs" << false;
    }
    void otherTablesInASharedDatabase() {
        QFETCH(QString, table);
        QFETCH(bool, usable);
        if (!m_backends.postgres())
            QSKIP(qPrintable(m_backends.problem()));
        const QString where = m_backends.fresh(true);
        QVERIFY(!where.isEmpty());
        QCOMPARE(m_backends.postgres()->administer("CREATE TABLE " + table + " (text TEXT)", where.section('/', -1)),
                 QString());
        HistoryStore store(historyLocation(where));
        QCOMPARE(store.open(), usable);
        QCOMPARE(store.beginJob(job("site.test")) > 0, usable);
        QCOMPARE(store.message().contains("is not a Torvane history"), !usable);
    }

    // A database server that cannot be used says why, each case in its own words.
    void unusableServer_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        QTest::newRow("unreachable") << "port"
                                     << "cannot be reached";
        QTest::newRow("wrong password") << "password"
                                        << "refused the user name or password";
        QTest::newRow("missing database") << "database"
                                          << "does not exist";
        QTest::newRow("newer version") << "newer"
                                       << "newer version of Torvane";
        QTest::newRow("lost during a job") << "lost"
                                           << "could not be written";
    }
    void unusableServer() {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        if (!m_backends.postgres())
            QSKIP(qPrintable(m_backends.problem()));
        QString where = m_backends.fresh(true);
        if (problem == "port") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            where.replace(QString::number(m_backends.postgres()->port()), QString::number(probe.serverPort()));
        } else if (problem == "password") {
            where.replace("torvane@", "torvane:wrong@");
        } else if (problem == "database") {
            where.replace(QRegularExpression("/h\\d+$"), "/nosuch");
        } else if (problem == "newer") {
            QVERIFY(HistoryStore(historyLocation(where)).open());
            QCOMPARE(
                m_backends.postgres()->administer("UPDATE torvane_history SET version = 99", where.section('/', -1)),
                QString());
        }
        HistoryStore store(historyLocation(where));
        if (problem == "lost") {
            QVERIFY(store.open());
            const qint64 id = store.beginJob(job("site.test"));
            QVERIFY(store.addRecord(id, record("A", V::Ok)));
            m_backends.postgres()->administer(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + where.section('/', -1) +
                "'");
            QVERIFY(!store.addRecord(id, record("B", V::Error)));
            QVERIFY(!store.addRecord(id, record("C", V::Ok)));
            QCOMPARE(store.unstoredRecords().size(), 2);
            QCOMPARE(store.unstoredRecords()[1].title, QString("C"));
            QVERIFY2(store.unstoredSummary().startsWith("2 records of this job were not stored in the history: B; C"),
                     qPrintable(store.unstoredSummary()));
            QVERIFY2(store.message().contains(message), qPrintable(store.message()));
            QVERIFY(store.beginJob(job("site.test")) >= 0); // the next job reaches the server again
            QVERIFY(store.unstoredRecords().isEmpty());
            return;
        } else {
            QVERIFY(!store.open());
        }
        QVERIFY2(store.message().contains(message), qPrintable(store.message()));
        QVERIFY(!store.message().contains(PostgresServer::kPassword) && !store.message().contains("wrong"));
    }

    // A program killed while announcing leaves a sound file that holds every answer it had.
    void killedWhileWriting() {
        const QString path = m_backends.fresh(false);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--claim", path, "0", "100000"});
        QByteArray out;
        while (out.count('\n') < 400 && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        ::kill(child.processId(), SIGKILL);
        child.waitForFinished();
        out += child.readAllStandardOutput();
        QList<HistoryPage> answered;
        for (const QByteArray& line : out.left(out.lastIndexOf('\n')).split('\n')) // whole lines only
            answered.append({QString::fromUtf8(line), at(1), false});
        QVERIFY(answered.size() >= 400);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA integrity_check") && query.next());
            QCOMPARE(query.value(0).toString(), QString("ok"));
        }
        QSqlDatabase::removeDatabase("check");
        HistoryStore store(historyLocation(path));
        QVERIFY(store.open());
        QCOMPARE(store.classifyPages("site.test", "engine:E", answered, false).count(PageState::Unchanged),
                 answered.size());
    }

    // Two jobs announcing the same pages at the same moment: each page goes out once.
    void claimsOfTwoPrograms_data() {
        HistoryBackends::addRows();
    }
    void claimsOfTwoPrograms() {
        FRESH_HISTORY(where);
        const int count = 200;
        for (int round = 0; round < 3; ++round) {
            QProcess first;
            QProcess second;
            const QStringList arguments{"--claim", where, QString::number(round * count), QString::number(count)};
            first.start(QCoreApplication::applicationFilePath(), arguments);
            second.start(QCoreApplication::applicationFilePath(), arguments);
            QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
            QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
            QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
            const QList<QByteArray> sent =
                first.readAllStandardOutput().split('\n') + second.readAllStandardOutput().split('\n');
            QSet<QByteArray> once;
            for (const QByteArray& line : sent) {
                if (!line.isEmpty())
                    QVERIFY2(!once.contains(line), line.constData());
                once.insert(line);
            }
            once.remove({});
            QCOMPARE(once.size(), count);
        }
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--claim") == 0) {
        QCoreApplication app(argc, argv);
        return claimAndSend(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_store.moc"
