#include "app/vrellindbunit.h"

#include "app/errorreport.h"
#include "app/layout/appicon.h"
#include "app/layout/formlayout.h"
#include "base/failure.h"
#include "views/exportcopy.h"
#include "views/pictureloader.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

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

TVrellinDBForm::TVrellinDBForm(QWidget *parent)
    : QWidget(parent)
    , imTileset(views::ImageArea::Fit::Unscaled, this)
    , DBGrid1(this)
    , leNameAuthor(LabeledEdit::LabelPosition::Above, QStringLiteral("Author"), this)
    , leNameTileset(LabeledEdit::LabelPosition::Above, QStringLiteral("Name"), this)
    , LabeledEdit1(LabeledEdit::LabelPosition::Left, QStringLiteral("Search:"), this)
    , RadioButton1(QStringLiteral("By Author"), this)
    , RadioButton2(QStringLiteral("By Tileset Name"), this)
    , Label1(QStringLiteral("Sort:"), this)
    , Button1(QStringLiteral("Show Color Variants"), this)
    , Button3(QStringLiteral("Clear"), this)
    , Button4(QStringLiteral("Search"), this)
    , Image1(views::ImageArea::Fit::ShrinkToFit, this)
    , DBGrid2(this)
    , PopupMenu1(this)
    , MenuItem1(QStringLiteral("Save as..."), this)
    , SaveDialog1(this)
{
    setObjectName(QStringLiteral("VrellinDBForm"));
    setWindowTitle(QStringLiteral("VrellinDB Viewer"));
    setWindowIcon(layout::appIcon());
    setFont(layout::windowFont());
    buildLayout();
    wireEvents();

    guarded([this] { FormCreate(this); });
    centreOnScreen();
    // The faster answers are built only once the list is on screen, a slice at a time.
    DBGrid1.viewport()->installEventFilter(this);
    connect(&mBuildTimer, &QTimer::timeout, this, &TVrellinDBForm::buildSlice);
}

bool TVrellinDBForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == DBGrid1.viewport()) {
        DBGrid1.viewport()->removeEventFilter(this);
        mBuildTimer.start(0);
    }
    return QWidget::eventFilter(watched, event);
}

void TVrellinDBForm::buildSlice()
{
    using namespace std::chrono_literals;
    if (!ScreensCopy1.buildStep(8ms))
        return;
    if (TilesetLists1.buildStep(8ms))
        mBuildTimer.stop();
    else
        mBuildTimer.setInterval(TilesetLists1.sorting() ? 20 : 0);
}

void TVrellinDBForm::centreOnScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TVrellinDBForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame's size is known only once the window is shown.
    if (!event->spontaneous() && !mShown) {
        mShown = true;
        centreOnScreen();
    }
}

TVrellinDBForm::~TVrellinDBForm()
{
    guarded([this] { FormDestroy(this); });
}

void TVrellinDBForm::buildLayout()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    mDpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const auto s = [this](int length) { return layout::scaled(length, mDpi); };
    const auto place = [&](QWidget &control, const char *name) {
        control.setObjectName(QString::fromLatin1(name));
        const layout::Placement p = layout::placement(name);
        control.setGeometry(s(p.left), s(p.top), s(p.width), s(p.height));
    };

    resize(s(layout::kClientSize.width()), s(layout::kClientSize.height()));

    place(imTileset, "imTileset");
    imTileset.setPicture(layout::placeholderPicture());
    imTileset.setContextMenuPolicy(Qt::CustomContextMenu);

    place(DBGrid1, "DBGrid1");
    DBGrid1.setReadOnly(true);
    DBGrid1.setColumns({ { "authorname", s(layout::kAuthorColumnWidth) },
        { "tilesetname", s(layout::kTilesetNameColumnWidth) }, { "checksum", -1 },
        { "masksum", -1 } });

    for (const auto &[edit, name] : { std::pair { &leNameAuthor, "leNameAuthor" },
             { &leNameTileset, "leNameTileset" }, { &LabeledEdit1, "LabeledEdit1" } }) {
        edit->setObjectName(QString::fromLatin1(name));
        edit->label().setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    }
    // No length limit on the detail boxes: they show whole names.
    leNameAuthor.setMaxLength(std::numeric_limits<int>::max());
    leNameTileset.setMaxLength(std::numeric_limits<int>::max());
    LabeledEdit1.setMaxLength(kSearchTextMaxLength);
    RadioButton1.setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2.setObjectName(QStringLiteral("RadioButton2"));
    Label1.setObjectName(QStringLiteral("Label1"));
    RadioButton1.setChecked(true);
    Label1.setFocusPolicy(Qt::NoFocus);

    place(Button1, "Button1");
    place(Button3, "Button3");
    place(Button4, "Button4");
    place(Image1, "Image1");

    place(DBGrid2, "DBGrid2");
    DBGrid2.setReadOnly(false);
    DBGrid2.setColumns({ { "screen_name", s(layout::kScreenNameColumnWidth) } });

    // The slots between the controls were measured with Arial's metrics. Where the installed
    // fonts set the self-sized texts wider, the window's font shrinks until they fit.
    setFont(layout::fittingFont(layout::windowFont(), [this](const QFont &font) {
        setFont(font);
        placeFontSized();
        return !controlsOverlap();
    }));
    placeFontSized();

    PopupMenu1.setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1.setObjectName(QStringLiteral("MenuItem1"));
    PopupMenu1.addAction(&MenuItem1);

    mTabOrder = { &RadioButton1, &RadioButton2, &LabeledEdit1, &DBGrid1, &leNameAuthor,
        &leNameTileset, &Button1, &Button3, &Button4, &DBGrid2 };
    for (std::size_t i = 0; i + 1 < mTabOrder.size(); ++i)
        setTabOrder(mTabOrder[i], mTabOrder[i + 1]);
    RadioButton1.setFocus();
}

// The controls whose size follows the font: the edit boxes take their height from it, the
// radio buttons, "Sort:" and the caption labels their size from their text.
void TVrellinDBForm::placeFontSized()
{
    const auto s = [this](int length) { return layout::scaled(length, mDpi); };
    for (LabeledEdit *edit : { &leNameAuthor, &leNameTileset, &LabeledEdit1 }) {
        const layout::Placement p = layout::placement(edit->objectName().toLatin1());
        edit->setGeometry(s(p.left), s(p.top), s(p.width), edit->sizeHint().height());
        edit->placeLabel();
    }
    for (QWidget *control : { static_cast<QWidget *>(&RadioButton1),
             static_cast<QWidget *>(&RadioButton2), static_cast<QWidget *>(&Label1) }) {
        const layout::Placement p = layout::placement(control->objectName().toLatin1());
        control->setGeometry(QRect(QPoint(s(p.left), s(p.top)), control->sizeHint()));
    }
}

bool TVrellinDBForm::controlsOverlap() const
{
    std::vector<QRect> rects;
    for (const QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow() && control->isVisibleTo(this))
            rects.push_back(control->geometry());
    }
    return layout::anyOverlap(rects);
}

void TVrellinDBForm::wireEvents()
{
    DataSource1.setOnDataChange([this] { DataSource1DataChange(&DataSource1, nullptr); });
    DataSource2.setOnDataChange([this] { DataSource2DataChange(&DataSource2, nullptr); });

    connect(&LabeledEdit1, &QLineEdit::textChanged, this,
        [this] { guarded([this] { LabeledEdit1Change(&LabeledEdit1); }); });
    // The deselected button reports first, and both already show the new choice.
    connect(&RadioButton1, &QRadioButton::toggled, this, [this] {
        mSortChanged = true;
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

bool TVrellinDBForm::isTabStop(const QWidget *control) const
{
    if (!control->isVisible() || !control->isEnabled())
        return false;
    // The toolkit drops an unselected button of a group from the tab order as soon as the
    // group gets the focus; here both stay tab stops until the sort choice first changes.
    if (control == &RadioButton1 || control == &RadioButton2)
        return !mSortChanged || static_cast<const QRadioButton *>(control)->isChecked();
    return control->focusPolicy() & Qt::TabFocus;
}

bool TVrellinDBForm::focusNextPrevChild(bool next)
{
    const QWidget *focus = focusWidget();
    const auto at = std::find_if(mTabOrder.begin(), mTabOrder.end(),
        [focus](QWidget *w) { return focus && (w == focus || w->isAncestorOf(focus)); });
    if (at == mTabOrder.end())
        return QWidget::focusNextPrevChild(next);
    const auto count = std::ptrdiff_t(mTabOrder.size());
    const std::ptrdiff_t start = at - mTabOrder.begin();
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        const std::ptrdiff_t i = ((start + (next ? step : -step)) % count + count) % count;
        QWidget *candidate = mTabOrder[std::size_t(i)];
        if (isTabStop(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TVrellinDBForm::FormCreate(QObject *)
{
    SQLite3Connection1.setDatabaseName("tarsklevels.db");
    SQLTransaction1.setDatabase(&SQLite3Connection1);
    SQLQuery1.setTransaction(&SQLTransaction1);
    SQLQuery1.setAccelerator(&TilesetLists1);
    SQLQuery2.setAccelerator(&ScreensCopy1);
    DataSource1.setDataSet(&SQLQuery1);
    DBGrid1.setDataSource(&DataSource1);
    SQLQuery1.setSql(QByteArray(BASESEL) + ' ' + ORDERAUTHOR);
    SQLQuery1.open();
}

void TVrellinDBForm::FormDestroy(QObject *)
{
    SQLQuery1.close();
}

void TVrellinDBForm::DataSource1DataChange(catalogue::DataSource *, TField)
{
    const QByteArray F = SQLQuery1.fieldByName("filename");
    if (!F.isEmpty()) {
        if (views::pictureFileExists(F))
            imTileset.setPicture(views::loadPicture(F));
        else
            imTileset.clear();
        FFileName = F;
        leNameAuthor.setText(fromUtf8(SQLQuery1.fieldByName("authorname")));
        leNameTileset.setText(fromUtf8(SQLQuery1.fieldByName("tilesetname")));
    } else {
        imTileset.clear();
        FFileName.clear();
        leNameAuthor.setText(QString());
        leNameTileset.setText(QString());
    }
    Button2Click(this);
}

void TVrellinDBForm::Button2Click(QObject *)
{
    SQLQuery2.close();
    DataSource2.setDataSet(&SQLQuery2);
    DBGrid2.setDataSource(&DataSource2);
    SQLQuery2.setTransaction(&SQLTransaction1);
    const catalogue::Condition screens { {},
        { { catalogue::kScreensTilesetParam, SQLQuery1.fieldByName("tilesetuid") } } };
    catalogue::applyStatement(SQLQuery2, catalogue::screensStatement(), &screens);
    SQLQuery2.open();
}

void TVrellinDBForm::DataSource2DataChange(catalogue::DataSource *, TField)
{
    if (SQLQuery2.recordCount() == 0) {
        Image1.clear();
        return;
    }
    const QByteArray P = SQLQuery2.fieldByName("path");
    if (!P.isEmpty())
        Image1.setPicture(views::loadPicture(P));
    else
        Image1.clear();
}

void TVrellinDBForm::FilterGrid(bool DoFilter, const catalogue::Condition &AFilter)
{
    const char *order = RadioButton1.isChecked() ? ORDERAUTHOR : ORDERTILESETNAME;
    bool failed = false;
    try {
        SQLQuery1.close();
        const catalogue::Condition *condition = DoFilter ? &AFilter : nullptr;
        catalogue::applyStatement(
            SQLQuery1, catalogue::tilesetStatement(BASESEL, condition, order), condition);
        SQLQuery1.open();
    } catch (...) {
        failed = true;
    }
    if (failed)
        showStatementFailure();
}

void TVrellinDBForm::showStatementFailure()
{
    QMessageBox box(QMessageBox::NoIcon, app::applicationTitle(), fromUtf8(SQLQuery1.sql() + '\n'),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("StatementFailure"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TVrellinDBForm::FilterGridDefault()
{
    const QByteArray T = LabeledEdit1.text().toUtf8();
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
    LabeledEdit1.setText(QString());
    FilterGridDefault();
}

void TVrellinDBForm::Button1Click(QObject *)
{
    const QByteArray M = catalogue::normalisedMask(SQLQuery1.fieldByName("masksum"));
    FilterGrid(true, catalogue::maskMatch(M));
}

void TVrellinDBForm::MenuItem1Click(QObject *)
{
    SaveDialog1.fileName = views::proposedSaveName(FFileName);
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
