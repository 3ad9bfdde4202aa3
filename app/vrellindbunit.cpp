/*
 * Builds the viewer's window and drives it. The constructor names, lays out and wires the
 * controls, then FormCreate chains connection, transaction, query, data source and grid and opens
 * the first tileset statement. A change of the current tileset row fills the preview and the name
 * boxes and reopens the screens query for that tileset, whose rows fill the lower picture. The
 * search box, the sort choice and the buttons refilter the tileset list through FilterGrid, which
 * reports a failed statement in a dialog; the preview's menu copies its file elsewhere.
 */
#include "app/vrellindbunit.h"

#include "app/accessibility.h"
#include "app/errorreport.h"
#include "app/layout/appicon.h"
#include "app/layout/arrange.h"
#include "app/layout/formlayout.h"
#include "base/failure.h"
#include "views/exportcopy.h"
#include "views/pictureloader.h"
#include "widgets/showntext.h"

#include <QMessageBox>
#include <QShowEvent>

#include <limits>

using base::guarded;
using widgets::LabeledEdit;

namespace {
// The search box keeps at most this many characters of a paste. The box spends tens of bytes
// per character on undo steps and glyphs, hundreds of megabytes for a pasted file. Every text
// this long is already longer than the engine takes as a pattern (50,000 bytes), so the cut
// changes no result: the search fails with the statement box either way.
constexpr int kSearchTextMaxLength = 65536;

QString fromUtf8(const QByteArray &text)
{
    return QString::fromUtf8(text);
}
} // namespace

// Members are built in their declaration order in the header, not in this list's order, so the
// catalogue components exist before any control.
TVrellinDBForm::TVrellinDBForm(QWidget *parent)
    : QWidget(parent)
    , imTileset(views::ImageArea::Fit::Unscaled, this)
    , DBGrid1(this)
    , leNameAuthor(LabeledEdit::LabelPosition::Above, layout::caption("leNameAuthor"), this)
    , leNameTileset(LabeledEdit::LabelPosition::Above, layout::caption("leNameTileset"), this)
    , LabeledEdit1(LabeledEdit::LabelPosition::Left, layout::caption("LabeledEdit1"), this)
    , RadioButton1(layout::caption("RadioButton1"), this)
    , RadioButton2(layout::caption("RadioButton2"), this)
    , Label1(layout::caption("Label1"), this)
    , Button1(layout::caption("Button1"), this)
    , Button3(layout::caption("Button3"), this)
    , Button4(layout::caption("Button4"), this)
    , Image1(views::ImageArea::Fit::ShrinkToFit, this)
    , DBGrid2(this)
    , PopupMenu1(this)
    , MenuItem1(QString::fromLatin1(layout::kSaveAsCaption), this)
    , SaveDialog1(this)
{
    setObjectName(QStringLiteral("VrellinDBForm"));
    setWindowTitle(QString::fromLatin1(layout::kWindowTitle));
    setWindowIcon(layout::appIcon());
    setFont(layout::windowFont());
    // The DPI is read before setUpControls, which scales the grids' column widths with it.
    mDpi = layout::screenDpi();
    // Object names come first: arrange and the Tab policy find each control by its name and throw
    // for one the window lacks.
    setUpControls();
    app::setUpAccessibility(*this);
    layout::arrange(*this, mDpi);
    mTabPolicy = layout::TabPolicy(*this);
    mTabPolicy.chain();
    RadioButton1.setFocus();
    // Signals are connected only after setUpControls checks RadioButton1, so that check neither
    // refilters the list nor marks the sort choice as changed.
    wireEvents();

    guarded([this] { FormCreate(this); });
    // Centred here on the size known before showing; showEvent centres again once the frame is
    // known.
    layout::centreOnScreen(*this);
    // The faster answers are built only once the list is on screen.
    DBGrid1.viewport()->installEventFilter(this);
    mPicturesAhead.setNeighbours(
        [this] { return mNeighbours.paths(); }, [this] { return mNeighbours.screensPending(); });
}

bool TVrellinDBForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first paint of the list's viewport starts the build: the filter removes itself
    // first, and the event still goes on to be painted.
    if (event->type() == QEvent::Paint && watched == DBGrid1.viewport()) {
        DBGrid1.viewport()->removeEventFilter(this);
        SnapshotBuild1.start();
    }
    return QWidget::eventFilter(watched, event);
}

void TVrellinDBForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame's size is known only once the window is shown.
    if (!event->spontaneous() && !mShown) {
        // Only the first show the program asks for re-centres; spontaneous shows from the window
        // system, such as a restore, do not.
        mShown = true;
        layout::centreOnScreen(*this);
    }
}

TVrellinDBForm::~TVrellinDBForm()
{
    // Not waited out: the build lets go of the connection at its next step.
    SnapshotBuild1.stop();
    // FormDestroy closes the query after the build is stopped; the members are freed afterwards in
    // reverse declaration order.
    guarded([this] { FormDestroy(this); });
}

// The names the layout table and the tests know the controls by, and the settings of the
// controls that do not follow from the layout.
void TVrellinDBForm::setUpControls()
{
    for (auto [control, name] :
        std::initializer_list<std::pair<QObject *, const char *>> { { &imTileset, "imTileset" },
            { &DBGrid1, "DBGrid1" }, { &Image1, "Image1" }, { &DBGrid2, "DBGrid2" },
            { &RadioButton1, "RadioButton1" }, { &RadioButton2, "RadioButton2" },
            { &Label1, "Label1" }, { &Button1, "Button1" }, { &Button3, "Button3" },
            { &Button4, "Button4" }, { &PopupMenu1, "PopupMenu1" }, { &MenuItem1, "MenuItem1" } })
        control->setObjectName(QString::fromLatin1(name));
    // Each edit's label is named after its edit, for example leNameAuthorLabel for leNameAuthor.
    for (const auto &[edit, name] : { std::pair { &leNameAuthor, "leNameAuthor" },
             { &leNameTileset, "leNameTileset" }, { &LabeledEdit1, "LabeledEdit1" } }) {
        edit->setObjectName(QString::fromLatin1(name));
        edit->label().setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    }

    imTileset.setPicture(layout::placeholderPicture());
    // The custom policy makes a right click emit customContextMenuRequested, which wireEvents
    // connects to the popup with the Save as item.
    imTileset.setContextMenuPolicy(Qt::CustomContextMenu);
    DBGrid1.setReadOnly(true);
    // Widths scale with the DPI: 200 pixels at 96 become 300 at 144, while -1 keeps the grid's
    // default.
    DBGrid1.setColumns(layout::gridColumns(layout::kTilesetColumns, mDpi));
    DBGrid2.setReadOnly(false);
    DBGrid2.setColumns(layout::gridColumns(layout::kScreenColumns, mDpi));
    // No length limit on the detail boxes: they show whole names (a value past any real name's
    // length is cut before it gets here).
    leNameAuthor.setMaxLength(std::numeric_limits<int>::max());
    leNameTileset.setMaxLength(std::numeric_limits<int>::max());
    LabeledEdit1.setMaxLength(kSearchTextMaxLength);
    RadioButton1.setChecked(true);
    Label1.setFocusPolicy(Qt::NoFocus);
    PopupMenu1.addAction(&MenuItem1);
}

void TVrellinDBForm::wireEvents()
{
    DataSource1.setOnDataChange([this] { DataSource1DataChange(&DataSource1, nullptr); });
    DataSource2.setOnDataChange([this] { DataSource2DataChange(&DataSource2, nullptr); });

    connect(&LabeledEdit1, &QLineEdit::textChanged, this,
        [this] { guarded([this] { LabeledEdit1Change(&LabeledEdit1); }); });
    // The deselected button reports first, and both already show the new choice.
    connect(&RadioButton1, &QRadioButton::toggled, this, [this] {
        // A change of the choice toggles both buttons, so RadioButton1's signal alone marks it
        // changed for the Tab policy; each of the two signals refilters the list.
        mTabPolicy.choiceChanged();
        guarded([this] { RadioButton1Change(&RadioButton1); });
    });
    connect(&RadioButton2, &QRadioButton::toggled, this,
        [this] { guarded([this] { RadioButton2Change(&RadioButton2); }); });
    connect(&Button1, &QPushButton::clicked, this,
        [this] { guarded([this] { Button1Click(&Button1); }); });
    connect(&Button3, &QPushButton::clicked, this,
        [this] { guarded([this] { Button3Click(&Button3); }); });
    connect(&Button4, &QPushButton::clicked, this,
        [this] { guarded([this] { Button4Click(&Button4); }); });
    connect(&MenuItem1, &QAction::triggered, this,
        [this] { guarded([this] { MenuItem1Click(&MenuItem1); }); });
    connect(&imTileset, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PopupMenu1.popup(imTileset.mapToGlobal(pos)); });
}

bool TVrellinDBForm::focusNextPrevChild(bool next)
{
    // Inside the cycle the policy decides, and false means no stop took the focus; outside it the
    // toolkit's own order moves it.
    if (const std::optional<bool> moved = mTabPolicy.moveFocus(focusWidget(), next))
        return *moved;
    return QWidget::focusNextPrevChild(next);
}

void TVrellinDBForm::FormCreate(QObject *)
{
    // Each link is set before open, so the rows opened reach DBGrid1 through DataSource1; the
    // accelerators are the lists the snapshot build fills.
    SQLite3Connection1.setDatabaseName("tarsklevels.db");
    SQLTransaction1.setDatabase(&SQLite3Connection1);
    SQLQuery1.setTransaction(&SQLTransaction1);
    SQLQuery1.setAccelerator(&TilesetLists1);
    SQLQuery2.setAccelerator(&ScreensCopy1);
    DataSource1.setDataSet(&SQLQuery1);
    DBGrid1.setDataSource(&DataSource1);
    SQLQuery1.setStatement(catalogue::firstTilesetStatement());
    SQLQuery1.open();
}

void TVrellinDBForm::FormDestroy(QObject *)
{
    SQLQuery1.close();
}

void TVrellinDBForm::DataSource1DataChange(catalogue::DataSource *, TField)
{
    const QByteArray F = SQLQuery1.fieldByName("filename");
    // An empty file name clears the preview and both boxes. A name whose file is missing clears
    // only the picture, still shows the names, and is kept in FFileName for the export.
    if (!F.isEmpty()) {
        if (views::pictureFileExists(F)) {
            imTileset.setPicture(mPicturesAhead.load(F));
            imTileset.setAccessibleDescription(fromUtf8(F));
        } else {
            imTileset.clear();
        }
        FFileName = F;
        leNameAuthor.setText(widgets::shownText(SQLQuery1.fieldByName("authorname")));
        leNameTileset.setText(widgets::shownText(SQLQuery1.fieldByName("tilesetname")));
    } else {
        imTileset.clear();
        FFileName.clear();
        leNameAuthor.setText(QString());
        leNameTileset.setText(QString());
    }
    // Every row change, also one to no row, reopens the screens list for the current row's
    // tilesetuid.
    Button2Click(this);
}

void TVrellinDBForm::Button2Click(QObject *)
{
    // The query is closed before its statement changes; the data source and the grid are bound
    // again on each call.
    SQLQuery2.close();
    DataSource2.setDataSet(&SQLQuery2);
    DBGrid2.setDataSource(&DataSource2);
    SQLQuery2.setTransaction(&SQLTransaction1);
    SQLQuery2.setStatement(catalogue::screensStatement(SQLQuery1.fieldByName("tilesetuid")));
    SQLQuery2.open();
}

void TVrellinDBForm::DataSource2DataChange(catalogue::DataSource *, TField)
{
    // An empty screens list clears the lower picture without reading a field.
    if (SQLQuery2.recordCount() == 0) {
        Image1.clear();
        return;
    }
    const QByteArray P = SQLQuery2.fieldByName("path");
    if (!P.isEmpty()) {
        Image1.setPicture(mPicturesAhead.load(P));
        Image1.setAccessibleDescription(fromUtf8(P));
    } else {
        Image1.clear();
    }
}

void TVrellinDBForm::FilterGrid(bool DoFilter, const catalogue::Condition &AFilter)
{
    const catalogue::SortOrder order = RadioButton1.isChecked()
        ? catalogue::SortOrder::ByAuthor
        : catalogue::SortOrder::ByTilesetName;
    // Any exception from close, statement or open counts as a failure. The dialog opens after the
    // catch block has ended, so no exception is still being handled while its event loop runs.
    bool failed = false;
    try {
        SQLQuery1.close();
        SQLQuery1.setStatement(catalogue::tilesetStatement(DoFilter ? &AFilter : nullptr, order));
        SQLQuery1.open();
    } catch (...) {
        failed = true;
    }
    if (failed)
        showStatementFailure();
}

void TVrellinDBForm::showStatementFailure()
{
    // The text is the statement that failed plus a newline, shown as plain text so that its
    // characters are not read as markup.
    QMessageBox box(QMessageBox::NoIcon, app::applicationTitle(), fromUtf8(SQLQuery1.sql() + '\n'),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("StatementFailure"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TVrellinDBForm::FilterGridDefault()
{
    const QByteArray T = LabeledEdit1.text().toUtf8();
    // An empty search text passes DoFilter false, so the condition built from it goes unused and
    // the list is unfiltered.
    FilterGrid(!T.isEmpty(), catalogue::searchCondition(T));
}

void TVrellinDBForm::LabeledEdit1Change(QObject *)
{
    FilterGridDefault();
}

void TVrellinDBForm::RadioButton1Change(QObject *)
{
    FilterGridDefault();
}

void TVrellinDBForm::RadioButton2Change(QObject *)
{
    FilterGridDefault();
}

void TVrellinDBForm::Button4Click(QObject *)
{
    FilterGridDefault();
}

void TVrellinDBForm::Button3Click(QObject *)
{
    // Clearing a non-empty box already refilters through textChanged; the call after it also
    // refilters when the box was empty, where no signal comes.
    LabeledEdit1.setText(QString());
    FilterGridDefault();
}

void TVrellinDBForm::Button1Click(QObject *)
{
    // Filters by the current row's mask sum, normalised, whatever the search box holds; the sort
    // choice still applies.
    const QByteArray M = catalogue::normalisedMask(SQLQuery1.fieldByName("masksum"));
    FilterGrid(true, catalogue::maskMatch(M));
}

void TVrellinDBForm::MenuItem1Click(QObject *)
{
    SaveDialog1.fileName = views::proposedSaveName(FFileName);
    // The proposed name comes from the current tileset's file; a cancelled dialog returns without
    // copying.
    if (!SaveDialog1.execute())
        return;
    const views::CopyResult result = views::copyFileTo(FFileName, SaveDialog1.fileName);
    if (!result.ok)
        showExportFailure(SaveDialog1.fileName, result.reason);
}

void TVrellinDBForm::showExportFailure(const QString &destination, const QString &reason)
{
    // A failed copy must not pass for a saved one.
    QMessageBox box(QMessageBox::Warning, app::applicationTitle(),
        QStringLiteral("The tileset image was not saved to \"%1\".\n%2").arg(destination, reason),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ExportFailure"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
