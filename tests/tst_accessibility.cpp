// What assistive tools get from the main window, through Qt's own accessibility interfaces: roles,
// names and relations, the focus events each gesture sends, and the keyboard route to the tileset
// picture's menu.
#include "fixtures.h"
#include "picturebytes.h"

#include "app/vrellindbunit.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <vector>

using fixtures::execSql;

namespace {

// One focus event as the handler saw it; focusEvents checks that eventObject, the object the event
// is about, equals keyboardFocus, the widget holding the keyboard focus when the event arrived.
struct SeenFocus
{
    QAccessible::Id id = 0;
    QString what; // role and name, as a screen reader would speak them
    QObject *keyboardFocus = nullptr;
    QObject *eventObject = nullptr;
};

// Filled by recordFocus, which has to be a plain function to serve as an update handler, so the
// list is global; init and focusEvents clear it.
std::vector<SeenFocus> gSeen;

QString describe(QAccessibleInterface *iface)
{
    // A null interface gives "(none)", so it still shows up in a compared list.
    if (!iface)
        return QStringLiteral("(none)");
    static const QHash<QAccessible::Role, QString> roles { { QAccessible::Table, "table" },
        { QAccessible::Cell, "cell" }, { QAccessible::RadioButton, "radio" },
        { QAccessible::EditableText, "text" }, { QAccessible::PushButton, "button" },
        { QAccessible::RowHeader, "row header" }, { QAccessible::ColumnHeader, "column header" } };
    // Roles missing from the table print as their number; the result is role, one space, then
    // name, e.g. "cell Ann", or "cell " for a cell with an empty name.
    return roles.value(iface->role(), QString::number(iface->role())) + QLatin1Char(' ')
        + iface->text(QAccessible::Name);
}

void recordFocus(QAccessibleEvent *event)
{
    // Only Focus events are kept; every other update passes through unrecorded.
    if (event->type() != QAccessible::Focus)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    // An event without an interface is recorded with id 0, which focusEvents rejects.
    gSeen.push_back({ iface ? QAccessible::uniqueId(iface) : 0, describe(iface),
        QApplication::focusWidget(), event->object() });
}

QAccessibleInterface *iface(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QStringList childNames(QAccessibleInterface *parent, QAccessible::Role role)
{
    QStringList names;
    // Only direct children are read, in the parent's order; a null child or one of another role is
    // skipped.
    for (int i = 0; i < parent->childCount(); ++i) {
        if (QAccessibleInterface *c = parent->child(i); c && c->role() == role)
            names << c->text(QAccessible::Name);
    }
    return names;
}

void turnWheelDown(QAbstractItemView &grid)
{
    QWidget *cells = grid.viewport();
    const QPointF at = cells->rect().center();
    // One notch down, sent straight to the viewport at its centre, so it reaches the grid whether
    // or not the grid has the keyboard focus.
    QWheelEvent wheel(at, cells->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(cells, &wheel);
}

// Where the focus is put before a gesture; LastScreen names the same grid as ScreensGrid, and
// focusEvents then presses Down to reach the second screen row.
enum class Start
{
    Search,
    RadioButton1,
    TilesetGrid,
    ScreensGrid,
    Button4,
    LastScreen
};
using Gesture = std::function<void(TVrellinDBForm &)>;

} // namespace

// The metatypes let QTest::addColumn and QFETCH carry these types in data rows.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Gesture)

class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; each case rewrites its catalogue and
    // pictures.
    QTemporaryDir mDir;
    QString path(const char *name) const { return mDir.filePath(QString::fromLatin1(name)); }

    // Three tilesets, two with pictures and screens, one with neither.
    void fillCatalogue()
    {
        // The old catalogue is removed so each case starts from these rows alone, not from the
        // previous case's file.
        QFile::remove(path("tarsklevels.db"));
        for (const char *name : { "alpha.png", "beta.png", "one.png", "two.png", "three.png" }) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Every picture is the same 8 x 8 PNG; picturesDescribeTheirFile checks that size.
            file.write(picturebytes::encode(picturebytes::solid({ 8, 8 }, 0xff336699), "png"));
        }
        // Alpha (Ann) has screens One and Two, Beta (Bob) has Three, and Gamma (Bob) has an empty
        // picture name and no screens.
        execSql(path("tarsklevels.db"),
            QByteArray(fixtures::kSchema)
                + "insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'Alpha','alpha.png','c1','m1'),"
                  " (2,2,'Beta','beta.png','c2','m2'),(3,2,'Gamma','','c3','m3');"
                  "insert into screens values (1,'One','one.png'),(1,'Two','two.png'),"
                  " (2,'Three','three.png');");
    }

    // One round of event processing lets pending events, and the focus changes they cause, run
    // before the recorded events are read.
    static void settle() { QCoreApplication::processEvents(); }

    // On an X server without a window manager, a window is active only once asked to be.
    static bool showActive(QWidget &window)
    {
        window.show();
        // Returns false when the window is never exposed or never becomes active; callers wrap it
        // in QVERIFY.
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    static QWidget *startWidget(TVrellinDBForm &form, Start start)
    {
        switch (start) {
        case Start::Search:
            return &form.LabeledEdit1;
        case Start::RadioButton1:
            return &form.RadioButton1;
        case Start::TilesetGrid:
            return &form.DBGrid1;
        case Start::ScreensGrid:
        case Start::LastScreen:
            return &form.DBGrid2;
        case Start::Button4:
            return &form.Button4;
        }
        // Reached only for a value outside the enum, since every listed value returns above.
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // The bridge turns accessibility on once the accessibility bus has answered.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    }

    // Runs before each case. It arms the warning check, whose pattern leaves out the first letter
    // so both capitalisations match. It also starts recording focus events into an empty list.
    void init()
    {
        // The toolkit's table interface warned about the screens grid's cells.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ccessib|cellAt|invalid index")));
        gSeen.clear();
        QAccessible::installUpdateHandler(&recordFocus);
    }

    // Removing the handler keeps events between cases out of gSeen.
    void cleanup() { QAccessible::installUpdateHandler(nullptr); }

    void rolesAndNames_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Each row gives an object name, the expected role as an int, and the expected accessible
        // name.
        QTest::newRow("window") << "VrellinDBForm" << int(QAccessible::Window)
                                << "VrellinDB Viewer";
        QTest::newRow("tileset grid") << "DBGrid1" << int(QAccessible::Table) << "Tilesets";
        QTest::newRow("screens grid") << "DBGrid2" << int(QAccessible::Table) << "Screens";
        QTest::newRow("tileset picture")
            << "imTileset" << int(QAccessible::Graphic) << "Tileset picture";
        QTest::newRow("screen picture")
            << "Image1" << int(QAccessible::Graphic) << "Screen picture";
        QTest::newRow("by author")
            << "RadioButton1" << int(QAccessible::RadioButton) << "By Author";
        QTest::newRow("by tileset name")
            << "RadioButton2" << int(QAccessible::RadioButton) << "By Tileset Name";
        QTest::newRow("search box")
            << "LabeledEdit1" << int(QAccessible::EditableText) << "Search:";
    }

    void rolesAndNames()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        // The window is matched by its own object name, since findChild searches only its
        // children.
        QObject *target = object == form.objectName() ? &form : form.findChild<QObject *>(object);
        QVERIFY(target);
        QAccessibleInterface *i = iface(target);
        QVERIFY(i);
        QCOMPARE(int(i->role()), role);
        QCOMPARE(i->text(QAccessible::Name), name);
        // Reached from the window by walking down, and back up again.
        QAccessibleInterface *up = i;
        // Walks parent links until it reaches the form's interface or the root; either way the
        // walk must end at the form.
        while (up && up->parent() && up->object() != &form)
            up = up->parent();
        QCOMPARE(up, iface(&form));
        // The child's parent must list it at an index that leads back to the same interface.
        if (target != &form)
            QCOMPARE(i->parent()->child(i->parent()->indexOfChild(i)), i);
    }

    void sortButtonsGroupedUnderTheirLabel()
    {
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        // The radio buttons' accessible parent is expected to be a grouping rather than the
        // window.
        QAccessibleInterface *group = iface(&form.RadioButton1)->parent();
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Sort:"));
        QCOMPARE(iface(&form.RadioButton2)->parent(), group);
        QCOMPARE(childNames(group, QAccessible::RadioButton),
            QStringList({ "By Author", "By Tileset Name" }));
        QCOMPARE(group->parent(), iface(&form));
        // The window lists the group, and the buttons only inside it.
        QAccessibleInterface *window = iface(&form);
        QVERIFY(window->indexOfChild(group) >= 0);
        QCOMPARE(window->indexOfChild(iface(&form.RadioButton1)), -1);
        QCOMPARE(window->indexOfChild(iface(&form.RadioButton2)), -1);
        // Every child index round-trips through indexOfChild, so no child is listed twice or
        // skipped.
        for (int i = 0; i < window->childCount(); ++i)
            QCOMPARE(window->indexOfChild(window->child(i)), i);

        QAccessibleInterface *label = iface(&form.Label1);
        for (QAccessibleInterface *labelled :
            { group, iface(&form.RadioButton1), iface(&form.RadioButton2) }) {
            // Exactly one Label relation each, pointing at Label1.
            const auto relations = labelled->relations(QAccessible::Label);
            QCOMPARE(relations.size(), 1);
            QCOMPARE(relations.constFirst().first, label);
        }
        QVERIFY(label->relations(QAccessible::Labelled).size() >= 1);
        // Choosing through the interface chooses like a click.
        iface(&form.RadioButton2)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        // The toggle checked RadioButton2, and Alpha is still the first tileset in the second
        // column.
        QVERIFY(form.RadioButton2.isChecked());
        QCOMPARE(form.DBGrid1.model()->index(0, 1).data().toString(), QStringLiteral("Alpha"));
        QVERIFY(iface(&form.RadioButton2)->state().checked);
        QVERIFY(!iface(&form.RadioButton1)->state().checked);
    }

    void picturesDescribeTheirFile()
    {
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QAccessibleInterface *tileset = iface(&form.imTileset);
        QAccessibleInterface *screen = iface(&form.Image1);
        QCOMPARE(tileset->text(QAccessible::Description), QStringLiteral("alpha.png"));
        QCOMPARE(screen->text(QAccessible::Description), QStringLiteral("one.png"));
        QVERIFY(tileset->imageInterface());
        QCOMPARE(tileset->imageInterface()->imageSize(), QSize(8, 8));
        QCOMPARE(form.imTileset.focusPolicy(), Qt::NoFocus);

        // next() moves the tileset query's current row, and both pictures' descriptions follow it.
        form.SQLQuery1.next(); // Bob, Beta
        QCOMPARE(tileset->text(QAccessible::Description), QStringLiteral("beta.png"));
        QCOMPARE(screen->text(QAccessible::Description), QStringLiteral("three.png"));
        form.SQLQuery1.next(); // Bob, Gamma: no picture, no screens
        QCOMPARE(tileset->text(QAccessible::Description), QString());
        QCOMPARE(screen->text(QAccessible::Description), QString());
    }

    void markerColumnReadsAsText()
    {
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QVERIFY(showActive(form));
        QAccessibleInterface *grid = iface(&form.DBGrid2);
        QAccessibleTableInterface *screens = grid->tableInterface();
        QVERIFY(screens);
        // Title row and marker column around two rows of one column.
        QCOMPARE(grid->childCount(), 3 * 2);
        // Six children: three rows (titles and Alpha's two screens) by two columns (marker and
        // screen_name); each must round-trip through indexOfChild and point back to the grid.
        for (int i = 0; i < grid->childCount(); ++i) {
            QCOMPARE(grid->indexOfChild(grid->child(i)), i);
            QCOMPARE(grid->child(i)->parent(), grid);
        }
        // Row 0 is the current row, so its marker cell reads "current row"; row 1's marker reads
        // empty.
        QAccessibleTableCellInterface *first = screens->cellAt(0, 0)->tableCellInterface();
        QCOMPARE(first->rowHeaderCells().constFirst()->text(QAccessible::Name),
            QStringLiteral("current row"));
        QCOMPARE(screens->cellAt(1, 0)->tableCellInterface()->rowHeaderCells().constFirst()->text(
                     QAccessible::Name),
            QString());
        QCOMPARE(first->columnHeaderCells().constFirst()->text(QAccessible::Name),
            QStringLiteral("screen_name"));

        form.DBGrid2.setFocus();
        // Insert starts a new row, and row 0's marker then reads as both current and new.
        QTest::keyClick(&form.DBGrid2, Qt::Key_Insert);
        QCOMPARE(screens->cellAt(0, 0)->tableCellInterface()->rowHeaderCells().constFirst()->text(
                     QAccessible::Name),
            QStringLiteral("current row, new"));
    }

    // An empty list still has its column titles.
    void emptyListKeepsColumnHeaders()
    {
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QVERIFY(showActive(form));
        // A search that matches no tileset empties the tileset grid.
        QTest::keyClicks(&form.LabeledEdit1, QStringLiteral("nothing like it"));
        QCOMPARE(form.DBGrid1.model()->rowCount(), 0);
        QCOMPARE(childNames(iface(&form.DBGrid1), QAccessible::ColumnHeader),
            QStringList({ "authorname", "tilesetname", "checksum", "masksum" }));
        QCOMPARE(childNames(iface(&form.DBGrid2), QAccessible::ColumnHeader),
            QStringList({ "screen_name" }));
        QAccessibleTableInterface *tilesets = iface(&form.DBGrid1)->tableInterface();
        QCOMPARE(tilesets->rowCount(), 0);
        // How the AT-SPI bridge finds a column's title: through the first row's cell.
        QStringList titles;
        for (int c = 0; c < tilesets->columnCount(); ++c) {
            // Asked for row 0 of an empty table, the interface must still give a cell whose column
            // header carries the title.
            QAccessibleInterface *first = tilesets->cellAt(0, c);
            QVERIFY(first && first->tableCellInterface());
            titles << first->tableCellInterface()->columnHeaderCells().value(0)->text(
                QAccessible::Name);
        }
        QCOMPARE(titles, QStringList({ "authorname", "tilesetname", "checksum", "masksum" }));
    }

    // The focus events each gesture sends: only about what has the keyboard focus, the grid's
    // current cell once the grid has it, and never about an object that is gone.
    void focusEvents_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QStringList>("expected");
        // Typing keeps the focus in the search box, so no focus event is expected.
        QTest::newRow("typing in Search") << Start::Search << Gesture([](TVrellinDBForm &f) {
            QTest::keyClick(&f.LabeledEdit1, Qt::Key_B);
        }) << QStringList();
        QTest::newRow("deleting in Search") << Start::Search << Gesture([](TVrellinDBForm &f) {
            QTest::keyClick(&f.LabeledEdit1, Qt::Key_B);
            QTest::keyClick(&f.LabeledEdit1, Qt::Key_Backspace);
        }) << QStringList();
        // Right moves both the check and the focus to the second radio button, which sends one
        // event.
        QTest::newRow("sort change by arrow key")
            << Start::RadioButton1
            << Gesture([](TVrellinDBForm &f) { QTest::keyClick(&f.RadioButton1, Qt::Key_Right); })
            << QStringList({ "radio By Tileset Name" });
        // Moving the focus to Button1 sends the one expected event; pressing it with Space must
        // add none.
        QTest::newRow("Show Color Variants by space")
            << Start::Button4 << Gesture([](TVrellinDBForm &f) {
                   f.Button1.setFocus();
                   QTest::keyClick(&f.Button1, Qt::Key_Space);
               })
            << QStringList({ "button Show Color Variants" });
        // Entering a grid names the table first, then its current cell.
        QTest::newRow("Tab into the tileset grid")
            << Start::Search
            << Gesture([](TVrellinDBForm &f) { QTest::keyClick(&f.LabeledEdit1, Qt::Key_Tab); })
            << QStringList({ "table Tilesets", "cell Ann" });
        QTest::newRow("Tab into the screens grid")
            << Start::Button4
            << Gesture([](TVrellinDBForm &f) { QTest::keyClick(&f.Button4, Qt::Key_Tab); })
            << QStringList({ "table Screens", "cell One" });
        // Scrolling a grid that lacks the focus must not announce anything.
        QTest::newRow("wheel over the tileset grid, focus in Search")
            << Start::Search << Gesture([](TVrellinDBForm &f) { turnWheelDown(f.DBGrid1); })
            << QStringList();
        // With the grid focused, the wheel moves the current row down to Bob, and that cell is
        // named.
        QTest::newRow("wheel over the focused tileset grid")
            << Start::TilesetGrid << Gesture([](TVrellinDBForm &f) { turnWheelDown(f.DBGrid1); })
            << QStringList({ "cell Bob" });
        QTest::newRow("Down in the tileset grid")
            << Start::TilesetGrid
            << Gesture([](TVrellinDBForm &f) { QTest::keyClick(&f.DBGrid1, Qt::Key_Down); })
            << QStringList({ "cell Bob" });
        // Right moves to the second column of the same row, where the cell reads Alpha.
        QTest::newRow("Right in the tileset grid")
            << Start::TilesetGrid
            << Gesture([](TVrellinDBForm &f) { QTest::keyClick(&f.DBGrid1, Qt::Key_Right); })
            << QStringList({ "cell Alpha" });
        // The screens grid reloads while it has the focus: a blank row appended, then dropped.
        QTest::newRow("blank screen row appended and dropped")
            << Start::LastScreen << Gesture([](TVrellinDBForm &f) {
                   // The blank row's cell has an empty name, so describe gives "cell "; Up then
                   // lands back on Two.
                   QTest::keyClick(&f.DBGrid2, Qt::Key_Down);
                   QTest::keyClick(&f.DBGrid2, Qt::Key_Up);
               })
            << QStringList({ "cell ", "cell Two" });
    }

    void focusEvents()
    {
        QFETCH(Start, start);
        QFETCH(Gesture, gesture);
        QFETCH(QStringList, expected);
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QVERIFY(showActive(form));
        QWidget *first = startWidget(form, start);
        first->setFocus();
        // From the first screen row, One, one Down reaches Two, Alpha's last screen.
        if (start == Start::LastScreen)
            QTest::keyClick(first, Qt::Key_Down);
        settle();
        // The start must have named at least one object, whose id seeds the list of named objects.
        QVERIFY(!gSeen.empty());
        // The last object named before the gesture: tools are told it lost the focus only when
        // the next focus event comes, so it must outlive the gesture.
        std::vector<QAccessible::Id> named { gSeen.back().id };
        // Cleared so that only the gesture's own events are compared.
        gSeen.clear();

        gesture(form);
        settle();
        QStringList seen;
        for (const SeenFocus &s : gSeen) {
            seen << s.what;
            named.push_back(s.id);
            // Each event must be about the widget that holds the keyboard focus at that moment.
            QCOMPARE(s.eventObject, s.keyboardFocus);
        }
        QCOMPARE(seen, expected);
        for (QAccessible::Id id : named) {
            // Id 0 marks an event that came without an interface.
            QVERIFY(id != 0);
            // A cell whose row went away stays an object, answering as invalid.
            QVERIFY2(
                QAccessible::accessibleInterface(id), "a focus event named an object that is gone");
        }
    }

    // Asking a grid to take the focus (what GrabFocus does over AT-SPI) gives it the focus.
    void grabFocus_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("tilesets") << "DBGrid1" << QStringList({ "table Tilesets", "cell Ann" });
        QTest::newRow("screens") << "DBGrid2" << QStringList({ "table Screens", "cell One" });
    }

    void grabFocus()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, expected);
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QVERIFY(showActive(form));
        auto *target = form.findChild<QWidget *>(grid);
        // The grid's action interface must offer the set-focus action, which is what a request to
        // grab the focus triggers.
        QAccessibleActionInterface *actions = iface(target)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        gSeen.clear();
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        settle();
        QCOMPARE(QApplication::focusWidget(), target);
        QStringList seen;
        for (const SeenFocus &s : gSeen)
            seen << s.what;
        QCOMPARE(seen, expected);
        QVERIFY(iface(target)->state().focused);
        // The focused table's focus child is the current cell, the last object the events named.
        QCOMPARE(describe(iface(target)->focusChild()), expected.constLast());
    }

    // Menu and Shift+F10 open the tileset picture's menu where the tileset is shown.
    void pictureMenuFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Three controls times two keys give six rows.
        for (const char *control : { "DBGrid1", "leNameAuthor", "leNameTileset" }) {
            QTest::addRow("%s, Menu", control)
                << control << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
            QTest::addRow("%s, Shift+F10", control)
                << control << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        }
    }

    void pictureMenuFromTheKeyboard()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        fillCatalogue();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        QVERIFY(showActive(form));
        auto *target = form.findChild<QWidget *>(control);
        target->setFocus();
        const QString before = form.leNameAuthor.text();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // The menu may open after the key event returns, so the comparison retries until it holds.
        QTRY_COMPARE(QApplication::activePopupWidget(), &form.PopupMenu1);
        // The menu holds MenuItem1 and nothing else.
        QCOMPARE(form.PopupMenu1.actions(), QList<QAction *>({ &form.MenuItem1 }));
        // Down highlights the one item; Escape then closes the menu without triggering it.
        QTest::keyClick(&form.PopupMenu1, Qt::Key_Down);
        QCOMPARE(form.PopupMenu1.activeAction(), &form.MenuItem1);
        QTest::keyClick(&form.PopupMenu1, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The keys did nothing else.
        QCOMPARE(QApplication::focusWidget(), target);
        QCOMPARE(form.leNameAuthor.text(), before);
        // The tileset query is still on its first row.
        QCOMPARE(form.SQLQuery1.currentRow(), 0);
    }
};

// Expands to a main that builds the application and runs these cases through fixtures::runTests.
VRELLINDB_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
