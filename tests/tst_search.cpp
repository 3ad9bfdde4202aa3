// Search, sort and colour variants: what the tileset list holds after each command, how often
// it reloads, and what a failed reload shows.
#include "fixtures.h"

#include "app/errorreport.h"
#include "app/vrellindbunit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using fixtures::DialogAnswerer;

namespace {

// Hears every reopening of the tileset list, with the statement it ran.
class ReloadCounter : public catalogue::DataSetObserver
{
public:
    // Registers the counter as a link on the form's DataSource1, so that from then on every
    // data-set event of the tileset list reaches dataSetEvent. Events from before construction,
    // such as the start-up load, are never counted.
    explicit ReloadCounter(TVrellinDBForm &form)
        : mForm(form)
    {
        form.DataSource1.addLink(this);
    }
    // Unlinks again. In reloadCounts the counter is declared after the form, so it is destroyed
    // first, while mForm and its data source still exist.
    ~ReloadCounter() { mForm.DataSource1.removeLink(this); }
    // One entry per reopening, in event order, each holding the SQL text the query held at that
    // moment. Its size is the reload count the tests compare.
    QList<QByteArray> statements;

private:
    void dataSetEvent(catalogue::DataEvent event) override
    {
        // Only Opened events are recorded; any other event is ignored. The statement is read when
        // the event arrives, so it is the one that reload actually ran.
        if (event == catalogue::DataEvent::Opened)
            statements << mForm.SQLQuery1.sql();
    }
    TVrellinDBForm &mForm;
};

// Collects the display text of column c for every row of DBGrid1's model, top to bottom. A NULL
// field reads as an empty string, and a model without rows gives an empty list.
QStringList column(const TVrellinDBForm &form, int c)
{
    QStringList values;
    const QAbstractItemModel *m = form.DBGrid1.model();
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->index(r, c).data().toString();
    return values;
}

// The statement the search box produces, without its order clause, which callers append. The typed
// text goes in through the named parameter :search, used for both fields, rather than into the
// statement text.
const QByteArray kSearchSql
    = QByteArray(BASESEL) + " where authorname like :search or tilesetname like :search";

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole test object. Each test rewrites the catalogue file in
    // it before building a form.
    QTemporaryDir mDir;
    // The form is built with the working directory switched to mDir, and that is how it opens this
    // file; lockedCatalogue depends on this when it locks the file.
    QString db() const { return mDir.filePath(QStringLiteral("tarsklevels.db")); }

    // Deletes any earlier file so that every call starts from the schema alone. With withScreens
    // false, the creation of the screens table is cut out of the schema by an exact text match, so
    // the match must stay identical to fixtures::kSchema.
    void catalogue(const QByteArray &rows, bool withScreens = true)
    {
        QFile::remove(db());
        QByteArray schema = fixtures::kSchema;
        if (!withScreens)
            schema.replace(
                "create table screens(tileset_uid integer, screen_name text, path text);", "");
        // The schema and the rows run as one batch against the fresh file.
        fixtures::execSql(db(), schema + rows);
    }

    // Authors differing only in case, quotes, wildcards and spaces; one tileset without author.
    void sample()
    {
        // Tileset 5 names author 99, which does not exist, so its author reads as NULL. Tileset 7
        // has a NULL masksum and tileset 5 an empty one. Author 6 owns two tilesets, Ice and Bay.
        catalogue("insert into authors values (1,'Vex'),(2,'vex'),(3,'Mira \"Q\"'),"
                  "(4,'O''Neil'),(5,'Tom_Cat'),(6,'Percy 100%');"
                  "insert into tilesets values"
                  " (1,1,'Dark Forest','','c1','AAA'||char(13,10)),"
                  " (2,2,'Desert','','c2','xAAA'||char(13,10)||'y'),"
                  " (3,3,'Quote \"Tiles\"','','c3','BBB'||char(10)),"
                  " (4,4,'Kid''s Keep','','c4','B'||char(13)||'B'),"
                  " (5,99,'Lonely  Caves','','c5',''),"
                  " (6,5,'Snake pit','','c6','zBBz'),"
                  " (7,6,'Ice','','c7',NULL),"
                  " (8,6,'Bay','','c8','BBB'||char(13,10));");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
    }

    // Each row gives the text typed into the box, whether the sort is switched to name first, and
    // the tileset names expected in column 1 in list order.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QStringList>("names");
        const QStringList all { "Lonely  Caves", "Quote \"Tiles\"", "Kid's Keep", "Ice", "Bay",
            "Snake pit" };
        // "fore" finds "Dark Forest", so a match needs neither the same case nor the start of the
        // field.
        QTest::newRow("lower case finds capitals in names")
            << "fore" << false << QStringList { "Dark Forest" };
        // 'Vex' and 'vex' are equal to the search, so both of their tilesets are listed.
        QTest::newRow("upper case finds authors")
            << "VEX" << true << QStringList { "Dark Forest", "Desert" };
        QTest::newRow("double quote literally")
            << "\"T" << false << QStringList { "Quote \"Tiles\"" };
        QTest::newRow("apostrophe literally") << "'" << false << QStringList { "Kid's Keep" };
        // The quote and the comment marks are matched as characters, and no tileset contains them.
        QTest::newRow("statement text stays text") << "' or 1=1 --" << false << QStringList {};
        // Sorted by name, "%" matches all eight tilesetnames, including the one whose author is
        // NULL.
        QTest::newRow("percent alone")
            << "%" << true
            << QStringList { "Bay", "Dark Forest", "Desert", "Ice", "Kid's Keep", "Lonely  Caves",
                   "Quote \"Tiles\"", "Snake pit" };
        // The underscore matches the single "i" in "Kid's".
        QTest::newRow("underscore is any character")
            << "k_d" << false << QStringList { "Kid's Keep" };
        // Two spaces occur only in "Lonely  Caves"; the text is not trimmed before the search.
        QTest::newRow("spaces only, untrimmed") << "  " << false << QStringList { "Lonely  Caves" };
        QTest::newRow("no author, found by name")
            << "lonely" << false << QStringList { "Lonely  Caves" };
        // "100%" is found inside the author "Percy 100%", whose two tilesets are Ice and Bay.
        QTest::newRow("percent inside") << "100%" << true << QStringList { "Bay", "Ice" };
        Q_UNUSED(all);
    }
    // The sort is chosen before typing, so the reloads caused by the typed characters already run
    // in the chosen order. The final statement, the absence of any dialog, and the current row are
    // then checked.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, byName);
        QFETCH(QStringList, names);
        sample();
        fixtures::WorkingDirectory cwd(mDir.path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // RadioButton1 is the starting choice, so only the name sort needs a click.
        if (byName)
            QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
        QVERIFY(form.RadioButton2.isChecked() == byName);
        // keyClicks types one character at a time, as a user would.
        QTest::keyClicks(&form.LabeledEdit1, text);
        QCOMPARE(column(form, 1), names);
        QCOMPARE(form.SQLQuery1.sql(), kSearchSql + (byName ? ORDERTILESETNAME : ORDERAUTHOR));
        QVERIFY(answerer.seen().empty());
        // With a non-empty list the reload leaves the first row current.
        if (!names.isEmpty())
            QCOMPARE(form.SQLQuery1.currentRow(), 0);
    }

    // "zz" matches nothing and empties the list. Two backspaces empty the box again, and then all
    // eight tilesets come back.
    void emptySearchListsAllInChosenOrder()
    {
        sample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QTest::keyClicks(&form.LabeledEdit1, "zz");
        QCOMPARE(form.DBGrid1.model()->rowCount(), 0);
        QTest::keyClick(&form.LabeledEdit1, Qt::Key_Backspace);
        QTest::keyClick(&form.LabeledEdit1, Qt::Key_Backspace);
        QCOMPARE(form.DBGrid1.model()->rowCount(), 8);
        QCOMPARE(column(form, 0).first(), QString()); // no author sorts first
        QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
        QCOMPARE(column(form, 1),
            (QStringList { "Bay", "Dark Forest", "Desert", "Ice", "Kid's Keep", "Lonely  Caves",
                "Quote \"Tiles\"", "Snake pit" }));
        // An empty box adds no where clause, only the order chosen by the radio button.
        QCOMPARE(form.SQLQuery1.sql(), QByteArray(BASESEL) + ORDERTILESETNAME);
    }

    // A whole file pasted into the search box: the box keeps a bounded beginning of it, still
    // longer than the engine takes as a pattern, so the statement box answers; "Clear" brings
    // the whole list back.
    void pastedFile_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("byMenu"); // the context menu's "Paste" rather than Ctrl+V
        QTest::newRow("ten megabytes of ASCII") << "tileset " << false;
        QTest::newRow("ten megabytes of two-byte characters")
            << QString::fromUtf8("\xc3\xa9t\xc3\xa9 ") << false;
        QTest::newRow("ten megabytes through the context menu") << "tileset " << true;
    }
    // Checks the same paste twice, once by Ctrl+V and once through the box's own context menu, and
    // then checks that Clear restores the whole list.
    void pastedFile()
    {
        QFETCH(QString, piece);
        QFETCH(bool, byMenu);
        const auto paste = [&](TVrellinDBForm &form) {
            if (!byMenu) {
                QTest::keyClick(&form.LabeledEdit1, Qt::Key_V, Qt::ControlModifier);
                return;
            }
            // A context-menu event at (5,5) inside the box makes it build its menu as a child,
            // which findChild can then reach. The menu is closed after its Paste action has run.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                form.LabeledEdit1.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&form.LabeledEdit1, &event);
            QMenu *menu = form.LabeledEdit1.findChild<QMenu *>();
            QVERIFY(menu);
            QAction *action = widgets::LabeledEdit::pasteAction(*menu);
            QVERIFY(action);
            action->trigger();
            menu->close();
        };
        sample();
        // The piece is repeated so that the clipboard holds about ten million UTF-8 bytes. For
        // example, "tileset " is 8 bytes, so 10'000'000 / 8 = 1'250'000 copies.
        const QString pasted = piece.repeated(10'000'000 / int(piece.toUtf8().size()));
        fixtures::WorkingDirectory cwd(mDir.path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        form.show();
        // The paste goes to the focused box, so the window must be active before setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QApplication::clipboard()->setText(pasted);
        form.LabeledEdit1.setFocus();

        paste(form);

        const QString kept = form.LabeledEdit1.text();
        QVERIFY(kept.size() > 0);
        QVERIFY(pasted.startsWith(kept));
        // The kept text is non-empty, is a prefix of the paste, and is less than a twentieth of
        // it: with 10'000'000 characters pasted, fewer than 500'000 are kept.
        QVERIFY2(kept.size() * 20 < pasted.size(), qPrintable(QString::number(kept.size())));
        // Exactly one box is shown, and its text is the failed statement followed by a newline.
        QCOMPARE(answerer.texts(), QStringList { QString::fromUtf8(kSearchSql + ORDERAUTHOR + '\n') });
        QCOMPARE(answerer.seen().back().objectName, QStringLiteral("StatementFailure"));
        // The failed statement leaves the list closed.
        QVERIFY(!form.SQLQuery1.active());
        // A paste over the kept text replaces it, and fails the same way.
        form.LabeledEdit1.selectAll();
        paste(form);
        // The second paste keeps the same prefix and shows a second statement box.
        QCOMPARE(form.LabeledEdit1.text(), kept);
        QCOMPARE(answerer.seen().size(), std::size_t(2));

        // Clear empties the box, and the reload without a condition succeeds, so all eight rows
        // return and no further box is shown.
        QTest::mouseClick(&form.Button3, Qt::LeftButton);
        QVERIFY(form.LabeledEdit1.text().isEmpty());
        QCOMPARE(form.DBGrid1.model()->rowCount(), 8);
        QCOMPARE(answerer.seen().size(), std::size_t(2));
        // Clears the ten-megabyte clipboard so that it does not stay behind for later tests.
        QApplication::clipboard()->clear();
    }

    void colourVariants_data()
    {
        QTest::addColumn<QString>("select"); // search text that makes the tileset current
        QTest::addColumn<QStringList>("names");
        // In each row, the search text makes one tileset current, and "names" lists what Show
        // Color Variants then lists. The expectations follow from the sample's masksum values.
        QTest::newRow("crlf matches itself and longer masks")
            << "Dark" << QStringList { "Dark Forest", "Desert" };
        QTest::newRow("lone line feed misses itself") << "Quote" << QStringList { "Bay" };
        QTest::newRow("lone carriage return disappears")
            << "Kid" << QStringList { "Quote \"Tiles\"", "Snake pit", "Bay" };
        // Lonely Caves has an empty masksum, Ice a NULL one, and "nothing at all" leaves no
        // current row. All three give the seven tilesets whose masksum is not NULL, with Ice left
        // out.
        QTest::newRow("empty masksum: every non-NULL one")
            << "Lonely"
            << QStringList { "Lonely  Caves", "Dark Forest", "Desert", "Quote \"Tiles\"",
                   "Kid's Keep", "Snake pit", "Bay" };
        QTest::newRow("NULL masksum: every non-NULL one")
            << "Ice"
            << QStringList { "Lonely  Caves", "Dark Forest", "Desert", "Quote \"Tiles\"",
                   "Kid's Keep", "Snake pit", "Bay" };
        QTest::newRow("empty list: every non-NULL one")
            << "nothing at all"
            << QStringList { "Lonely  Caves", "Dark Forest", "Desert", "Quote \"Tiles\"",
                   "Kid's Keep", "Snake pit", "Bay" };
    }
    // setText puts the whole search text in at once. Button1 then replaces the condition with the
    // masksum one, and the list is compared as a set.
    void colourVariants()
    {
        QFETCH(QString, select);
        QFETCH(QStringList, names);
        sample();
        fixtures::WorkingDirectory cwd(mDir.path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.LabeledEdit1.setText(select);
        QTest::mouseClick(&form.Button1, Qt::LeftButton);
        QCOMPARE(
            form.SQLQuery1.sql(), QByteArray(BASESEL) + " where masksum like :mask" + ORDERAUTHOR);
        // Equal authors (the two "Percy 100%" rows, "Vex"/"vex") come in the engine's order.
        QStringList listed = column(form, 1);
        QStringList expected = names;
        listed.sort();
        // Both lists are sorted before comparing, because rows with equal authors keep no defined
        // order.
        expected.sort();
        QCOMPARE(listed, expected);
        QCOMPARE(form.LabeledEdit1.text(), select); // the box keeps its text
        QVERIFY(answerer.seen().empty());

        // Switching the sort returns to the search box's condition.
        QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
        // The sort change rebuilds the statement from the box's text, not from the colour
        // condition.
        QCOMPARE(form.SQLQuery1.sql(), kSearchSql + ORDERTILESETNAME);
    }

    // A gesture is a comma-separated series of steps. The counts follow from the steps: "type"
    // gives 1 and "type,clear" gives 3, so clearing a box that holds text reloads twice. An empty
    // "order" means there is no reload whose order could be checked.
    void reloadCounts_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QByteArray>("order");
        QTest::newRow("clear an empty box") << "clear" << 1 << QByteArray(ORDERAUTHOR);
        QTest::newRow("clear a box with text") << "type,clear" << 3 << QByteArray(ORDERAUTHOR);
        QTest::newRow("type one character") << "type" << 1 << QByteArray(ORDERAUTHOR);
        QTest::newRow("search button") << "search" << 1 << QByteArray(ORDERAUTHOR);
        // Choosing the name sort reloads twice, and the first check in reloadCounts requires both
        // reloads to be ordered by name.
        QTest::newRow("switch the sort") << "byname" << 2 << QByteArray(ORDERTILESETNAME);
        QTest::newRow("switch the sort back") << "byname,byauthor" << 4 << QByteArray(ORDERAUTHOR);
        // Clicking the radio button that is already checked reloads nothing.
        QTest::newRow("click the selected sort") << "byauthor" << 0 << QByteArray();
        // The Right arrow on RadioButton1 moves the choice to RadioButton2 and reloads like a
        // click on it.
        QTest::newRow("sort by keyboard") << "arrow" << 2 << QByteArray(ORDERTILESETNAME);
    }
    // The counter is attached only after the window is active, so the start-up load stays out of
    // the count.
    void reloadCounts()
    {
        QFETCH(QString, gesture);
        QFETCH(int, reloads);
        QFETCH(QByteArray, order);
        sample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ReloadCounter counter(form);
        for (const QString &g : gesture.split(QLatin1Char(','))) {
            if (g == "clear")
                QTest::mouseClick(&form.Button3, Qt::LeftButton);
            else if (g == "type")
                QTest::keyClicks(&form.LabeledEdit1, "e");
            else if (g == "search")
                QTest::mouseClick(&form.Button4, Qt::LeftButton);
            else if (g == "byname")
                QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
            else if (g == "byauthor")
                QTest::mouseClick(&form.RadioButton1, Qt::LeftButton);
            else if (g == "arrow")
                QTest::keyClick(&form.RadioButton1, Qt::Key_Right);
        }
        QCOMPARE(counter.statements.size(), reloads);
        // Each gesture ending in clear must leave the box empty.
        if (gesture.endsWith("clear"))
            QVERIFY(form.LabeledEdit1.text().isEmpty());
        // Every reload of a sort change already runs in the new order.
        if (gesture.startsWith("byname") || gesture == "arrow")
            QVERIFY(counter.statements.first().endsWith(ORDERTILESETNAME));
        // Only the last statement's order is checked, and only when at least one reload happened.
        if (reloads)
            QVERIFY(counter.statements.last().endsWith(order));
        // Each reload makes the first row current.
        QCOMPARE(form.SQLQuery1.currentRow(), form.SQLQuery1.recordCount() ? 0 : -1);
    }

    void failedReload_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("listOpen");
        QTest::newRow("no screens table") << "screens" << true;
        QTest::newRow("undecodable first picture") << "picture" << true;
        QTest::newRow("missing first screen picture") << "screen" << true;
        QTest::newRow("the statement itself") << "statement" << false;
    }
    // Builds a two-tileset catalogue in which Zed's tileset "Aaa" holds the fault. It becomes
    // current only when the list is sorted by name.
    void failedReload()
    {
        QFETCH(QString, fault);
        QFETCH(bool, listOpen);
        // The fault lies with "Zed", which sorts last by author and first by its name.
        catalogue("insert into authors values (1,'Ann'),(2,'Zed');"
                  "insert into tilesets values (1,1,'Zzz','','c1','m1'),"
                  " (2,2,'Aaa','"
                + QByteArray(fault == "picture" ? "bad.png" : "") + "','c2','m2');"
                + QByteArray(
                    fault == "screen" ? "insert into screens values (2,'s','gone.png');" : ""),
            fault != "screens");
        // bad.png is written in every case but is named only by the "picture" row. gone.png, named
        // by the "screen" row, is never created.
        QFile bad(mDir.filePath("bad.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        // Hashing the file before the test and after it shows that nothing in the faulty run wrote
        // to the catalogue.
        const QByteArray before = fixtures::fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir.path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const std::size_t atStart = answerer.seen().size();
            // Without the screens table, the start-up load already fails once, before any gesture.
            QCOMPARE(atStart, std::size_t(fault == "screens" ? 1 : 0));
            QByteArray expected;
            if (fault == "statement") {
                // Longer than the engine accepts for a LIKE pattern.
                form.LabeledEdit1.setText(QString(60000, QLatin1Char('a')));
                expected = kSearchSql + ORDERAUTHOR + '\n';
            } else {
                QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
                // Sorting by name makes "Aaa" current and loads its faulty picture or screens, so
                // the box shows the by-name statement.
                expected = QByteArray(BASESEL) + ORDERTILESETNAME + '\n';
            }
            QVERIFY(answerer.seen().size() > atStart);
            const fixtures::SeenDialog &box = answerer.seen().back();
            QCOMPARE(box.text, QString::fromUtf8(expected));
            QCOMPARE(box.icon, QMessageBox::NoIcon);
            QCOMPARE(box.buttons, QStringList { "OK" });
            QCOMPARE(box.title, app::applicationTitle());
            QCOMPARE(form.SQLQuery1.active(), listOpen);
            // A list that stays open still holds both tilesets; a failed statement leaves it
            // closed and empty.
            QCOMPARE(form.DBGrid1.model()->rowCount(), listOpen ? 2 : 0);
            if (fault == "statement") {
                // A closed list has no fields: the application-wide dialog says so.
                QTest::mouseClick(&form.Button1, Qt::LeftButton);
                QCOMPARE(answerer.seen().back().text,
                    fixtures::errorText("SQLQuery1 : Field not found : \"masksum\""));
                QCOMPARE(answerer.seen().back().icon, QMessageBox::Critical);
            } else {
                // Reported once per reload, never by the application-wide dialog.
                const std::size_t count = answerer.seen().size();
                // The Search button reloads once more, and the same fault shows one more box
                // without an icon.
                QTest::mouseClick(&form.Button4, Qt::LeftButton);
                QCOMPARE(answerer.seen().size(), count + 1);
                QCOMPARE(answerer.seen().back().icon, QMessageBox::NoIcon);
            }
        }
        // The file hash taken before the form existed must still match.
        QCOMPARE(fixtures::fileHash(db()), before);
    }
};

VRELLINDB_TEST_MAIN(TestSearch)

#include "tst_search.moc"
