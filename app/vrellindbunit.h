// The main window: its components, the event wiring and the handlers.
#pragma once

#include "app/layout/tabpolicy.h"
#include "catalogue/datasource.h"
#include "catalogue/neighbourpictures.h"
#include "catalogue/query.h"
#include "catalogue/screenscopy.h"
#include "catalogue/snapshotbuild.h"
#include "catalogue/sqlite.h"
#include "catalogue/statements.h"
#include "catalogue/tilesetlists.h"
#include "views/decodeahead.h"
#include "views/imagearea.h"
#include "widgets/dbgrid.h"
#include "widgets/labelededit.h"
#include "widgets/savedialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

// The window module's statement constants; their texts live with the catalogue's statements.
using catalogue::BASESEL;
using catalogue::ORDERAUTHOR;
using catalogue::ORDERTILESETNAME;

using TField = const QByteArray *; // the changed field; none for a change of row

class TVrellinDBForm : public QWidget
{
    Q_OBJECT
public:
    explicit TVrellinDBForm(QWidget *parent = nullptr);
    ~TVrellinDBForm() override;

    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void DataSource1DataChange(catalogue::DataSource *Sender, TField Field);
    void DataSource2DataChange(catalogue::DataSource *Sender, TField Field);
    void LabeledEdit1Change(QObject *Sender);
    void RadioButton1Change(QObject *Sender);
    void RadioButton2Change(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void MenuItem1Click(QObject *Sender);

    void FilterGrid(bool DoFilter, const catalogue::Condition &AFilter);
    void FilterGridDefault();

    const QByteArray &fileName() const { return FFileName; }
    qreal dpi() const { return mDpi; }

    // The components, owned by the window for its whole life. The catalogue's come first so
    // that they are freed last: the grids let go of them, then the transaction rolls back
    // before the connection closes.
    catalogue::Connection SQLite3Connection1 { "SQLite3Connection1" };
    catalogue::Transaction SQLTransaction1 { "SQLTransaction1" };
    catalogue::Query SQLQuery1 { "SQLQuery1" };
    catalogue::Query SQLQuery2 { "SQLQuery2" };
    catalogue::DataSource DataSource1;
    catalogue::DataSource DataSource2;
    // Built from the same snapshot beside the window after its first paint; until ready, the
    // plain statements answer. The build is stopped before anything it reads is freed.
    catalogue::ScreensCopy ScreensCopy1 { &SQLTransaction1 };
    catalogue::TilesetLists TilesetLists1 { &SQLTransaction1 };
    catalogue::SnapshotBuild SnapshotBuild1 { &SQLTransaction1, &ScreensCopy1, &TilesetLists1 };

    views::ImageArea imTileset;
    widgets::DBGrid DBGrid1;
    widgets::LabeledEdit leNameAuthor;
    widgets::LabeledEdit leNameTileset;
    widgets::LabeledEdit LabeledEdit1;
    QRadioButton RadioButton1;
    QRadioButton RadioButton2;
    QLabel Label1;
    QPushButton Button1;
    QPushButton Button3;
    QPushButton Button4;
    views::ImageArea Image1;
    widgets::DBGrid DBGrid2;
    QMenu PopupMenu1;
    QAction MenuItem1;
    widgets::SaveDialog SaveDialog1;

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void wireEvents();
    void showStatementFailure();
    void showExportFailure(const QString &destination, const QString &reason);

    QByteArray FFileName;
    qreal mDpi = 96;
    layout::TabPolicy mTabPolicy;
    bool mShown = false;
    // The pictures of the rows next to the current one, decoded while the viewer is idle.
    catalogue::NeighbourPictures mNeighbours { SQLQuery1, SQLQuery2, &SQLTransaction1,
        &ScreensCopy1 };
    views::DecodeAhead mPicturesAhead;

public:
    views::DecodeAhead &picturesAhead() { return mPicturesAhead; }
};
