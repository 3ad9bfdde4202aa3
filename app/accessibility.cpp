/*
 * Gives assistive tools a custom view of the main window through an accessibility factory: the
 * window appears as a frame, its two sort radio buttons sit inside one grouping named by Label1,
 * and the picture areas appear as images with a size and position. FormAccessible creates and
 * registers a SortGroup on first use. It puts that group in its child list where RadioButton1
 * stood and leaves out RadioButton2. SortChoiceAccessible reports the same group as each button's
 * parent, so the tree is consistent both ways. setUpAccessibility must run once the controls
 * exist: it installs the factory, drops interfaces made earlier, names controls and adds the menu
 * keys.
 */
#include "app/accessibility.h"

#include "app/vrellindbunit.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>

namespace app {

namespace {

class FormAccessible;

// The two sort buttons as one group, named by the "Sort:" label. The buttons stay children of
// the window, as a sighted user sees them; only what assistive tools see is grouped.
class SortGroup : public QAccessibleInterface
{
public:
    // Holds the form through a QPointer, so the group can outlive the window: each method checks
    // mForm and answers empty, zero or null once the window is gone.
    explicit SortGroup(TVrellinDBForm *form)
        : mForm(form)
    { }

    // Turns false once the form is destroyed, which tells the toolkit the interface is stale.
    bool isValid() const override { return !mForm.isNull(); }
    // No QObject stands behind the group, so the factory never makes it; FormAccessible registers
    // it by hand.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return mForm ? mForm->windowHandle() : nullptr; }
    // Matches FormAccessible, which lists the group among its own children.
    QAccessibleInterface *parent() const override
    {
        return mForm ? QAccessible::queryAccessibleInterface(mForm.data()) : nullptr;
    }
    int childCount() const override { return mForm ? 2 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (!mForm || index < 0 || index > 1)
            return nullptr;
        // Index 0 is RadioButton1 and 1 is RadioButton2; the factory gives both a
        // SortChoiceAccessible.
        return QAccessible::queryAccessibleInterface(
            index == 0 ? &mForm->RadioButton1 : &mForm->RadioButton2);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compares interface pointers, which works because the registry hands out the same
        // interface for the same object each time.
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            // x and y are screen coordinates, the same as the children's rect() values.
            if (QAccessibleInterface *c = child(i); c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        // Only the Label relation is reported, and only when the mask asks for it.
        if (!mForm || !(match & QAccessible::Label))
            return {};
        return { { QAccessible::queryAccessibleInterface(&mForm->Label1), QAccessible::Label } };
    }
    QString text(QAccessible::Text t) const override
    {
        // Only Name has a value, taken live from Label1 so it follows the label's text; every
        // other text is empty.
        return t == QAccessible::Name && mForm ? mForm->Label1.text() : QString();
    }
    // Ignored: the name always comes from the label.
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!mForm)
            return {};
        QRect r;
        // Unites the two buttons' screen rectangles, starting from a null QRect, which the union
        // ignores; buttons at (10,50) and (100,50), each 80x20, give (10,50) 170x20.
        for (const QWidget *w : { static_cast<const QWidget *>(&mForm->RadioButton1),
                 static_cast<const QWidget *>(&mForm->RadioButton2) })
            r |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        return r;
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Marked invisible while the window is hidden or gone; otherwise the state is left at its
        // defaults.
        if (!mForm || !mForm->isVisible())
            s.invisible = true;
        return s;
    }

private:
    QPointer<TVrellinDBForm> mForm;
};

// The main window: a frame, as assistive tools expect of an application's window, whose sort
// buttons appear inside their group.
class FormAccessible : public QAccessibleWidget
{
public:
    explicit FormAccessible(TVrellinDBForm *form)
        : QAccessibleWidget(form, QAccessible::Window)
    { }
    // mGroup stays 0 until group() has registered the group, so there is nothing to delete when it
    // was never asked for.
    ~FormAccessible() override
    {
        if (mGroup)
            QAccessible::deleteAccessibleInterface(mGroup);
    }

    QAccessibleInterface *group() const
    {
        // Made on first request; mutable because the const children() calls this.
        if (!mGroup) {
            // Owned by the toolkit's registry, freed with this window's interface.
            mGroup = QAccessible::registerAccessibleInterface(new SortGroup(form()));
        }
        // Looked up by id on each call rather than kept as a pointer, since the registry owns it.
        return QAccessible::accessibleInterface(mGroup);
    }

    // All three overrides go through children(), so counts and indices agree with the list the
    // group replaced the buttons in.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override { return children().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The const_cast is needed only because the list holds non-const pointers.
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    TVrellinDBForm *form() const { return static_cast<TVrellinDBForm *>(widget()); }

    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> list;
        // Widget children [grid, Label1, RadioButton1, RadioButton2, picture] become [grid,
        // Label1, group, picture]: the group takes the first button's place and the second button
        // is dropped.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            // Children without an interface are skipped.
            if (!c)
                continue;
            if (c->object() == &form()->RadioButton1)
                list.append(group());
            else if (c->object() != &form()->RadioButton2)
                list.append(c);
        }
        return list;
    }

    // 0 means no group has been registered yet.
    mutable QAccessible::Id mGroup = 0;
};

// A sort button inside its group, labelled by "Sort:" like the group.
class SortChoiceAccessible : public QAccessibleWidget
{
public:
    SortChoiceAccessible(QRadioButton *button, TVrellinDBForm *form)
        : QAccessibleWidget(button, QAccessible::RadioButton)
        , mForm(form)
    {
        // QAccessibleWidget uses toggled(bool) as a controlling signal when it reports what this
        // button controls.
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        // Strips every mnemonic marker, so "&Name" reads as "Name".
        if (t == QAccessible::Name)
            return button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Always checkable; checked follows the button at each query.
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QAccessibleInterface *parent() const override
    {
        if (!mForm)
            return QAccessibleWidget::parent();
        // The group is the parent only when the window's interface is a FormAccessible; otherwise,
        // as when interfaces were made before the factory, the widget's own parent is used.
        auto *form = dynamic_cast<FormAccessible *>(QAccessible::queryAccessibleInterface(mForm));
        return form ? form->group() : QAccessibleWidget::parent();
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto list = QAccessibleWidget::relations(match);
        // Label1 is added as the label unless the base already reports it (the buddy set in
        // setUpAccessibility makes it do so for RadioButton1), so it never appears twice.
        if (mForm && (match & QAccessible::Label)) {
            QAccessibleInterface *label = QAccessible::queryAccessibleInterface(&mForm->Label1);
            const QPair<QAccessibleInterface *, QAccessible::Relation> labelled { label,
                QAccessible::Label };
            if (!list.contains(labelled))
                list.append(labelled);
        }
        return list;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        // The toggle action is offered, ahead of the base's actions, only while the button is
        // enabled.
        if (button()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (!button()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction()) {
            // Focus moves first so keyboard focus follows the choice; click() then toggles and
            // signals as a mouse click would.
            button()->setFocus();
            button()->click();
            return;
        }
        // Any other action goes to the base class.
        QAccessibleWidget::doAction(action);
    }

private:
    QRadioButton *button() const { return static_cast<QRadioButton *>(widget()); }

    QPointer<TVrellinDBForm> mForm;
};

// A picture area: an image named for what it shows, its file as the description while it shows
// one.
class PictureAccessible : public QAccessibleWidget, public QAccessibleImageInterface
{
public:
    explicit PictureAccessible(views::ImageArea *area)
        : QAccessibleWidget(area, QAccessible::Graphic)
    { }

    QString text(QAccessible::Text t) const override
    {
        // The description stays empty while no picture is shown.
        if (t == QAccessible::Description)
            return imageDescription();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Exposes the image interface so tools can ask for the picture's size and position.
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString imageDescription() const override
    {
        return area()->picture().isNull() ? QString() : widget()->accessibleDescription();
    }
    // The size of the drawn rectangle, not of the widget.
    QSize imageSize() const override { return area()->drawnRect().size(); }
    QPoint imagePosition() const override
    {
        // In screen coordinates, as assistive tools expect.
        return area()->mapToGlobal(area()->drawnRect().topLeft());
    }

private:
    views::ImageArea *area() const { return static_cast<views::ImageArea *>(widget()); }
};

// Only the form, picture areas and the form's two sort buttons get custom interfaces; for anything
// else null lets the toolkit use its default.
QAccessibleInterface *windowAccessibleFactory(const QString &, QObject *object)
{
    // What is made here belongs to the toolkit's registry, which frees it with its widget.
    if (auto *form = qobject_cast<TVrellinDBForm *>(object))
        return new FormAccessible(form);
    if (auto *area = qobject_cast<views::ImageArea *>(object))
        return new PictureAccessible(area);
    if (auto *button = qobject_cast<QRadioButton *>(object)) {
        auto *form = qobject_cast<TVrellinDBForm *>(button->parent());
        // A radio button qualifies only when the form is its direct parent and it is one of the
        // two sort buttons.
        if (form && (button == &form->RadioButton1 || button == &form->RadioButton2))
            return new SortChoiceAccessible(button, form);
    }
    return nullptr;
}

// Menu and Shift+F10 open the tileset picture's menu from the controls that show the tileset:
// the picture itself takes no focus, so without them "Save as..." needed the mouse.
class PictureMenuKeys : public QObject
{
public:
    // Parented to the form, so it is deleted with it; the filters go on the tileset grid and the
    // two name boxes.
    explicit PictureMenuKeys(TVrellinDBForm &form)
        : QObject(&form)
        , mForm(form)
    {
        for (QWidget *w :
            { static_cast<QWidget *>(&form.DBGrid1), static_cast<QWidget *>(&form.leNameAuthor),
                static_cast<QWidget *>(&form.leNameTileset) })
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The keypad flag is masked off so it cannot stop an otherwise exact match.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            // Modifiers must match exactly: Ctrl+Shift+F10 or Shift+Menu does nothing here.
            if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                openMenu();
                // Returning true consumes the key so the watched widget never sees it.
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            openMenu();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Opens at the tileset picture's top-left corner, in screen coordinates, since the picture has
    // no focus or cursor spot to anchor it.
    void openMenu() { mForm.PopupMenu1.popup(mForm.imTileset.mapToGlobal(QPoint(0, 0))); }

    // The reference stays valid because this object is the form's child.
    TVrellinDBForm &mForm;
};

} // namespace

void setUpAccessibility(TVrellinDBForm &form)
{
    // The static's initializer runs once per process, so the factory is installed only once
    // however many times this is called.
    static const bool installed = [] {
        QAccessible::installFactory(&windowAccessibleFactory);
        return true;
    }();
    (void)installed;
    // Interfaces made before the factory was there (a caption set while the controls were
    // built makes one) are dropped, so the next question gets the ones above.
    for (QObject *object : std::initializer_list<QObject *> {
             &form, &form.RadioButton1, &form.RadioButton2, &form.imTileset, &form.Image1 }) {
        // The check keeps any interface already of these types; others, made before the factory,
        // are deleted so the next query builds a new one.
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(object);
        if (made && !dynamic_cast<FormAccessible *>(made)
            && !dynamic_cast<SortChoiceAccessible *>(made)
            && !dynamic_cast<PictureAccessible *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }

    form.DBGrid1.setAccessibleName(QStringLiteral("Tilesets"));
    form.DBGrid2.setAccessibleName(QStringLiteral("Screens"));
    form.imTileset.setAccessibleName(QStringLiteral("Tileset picture"));
    form.Image1.setAccessibleName(QStringLiteral("Screen picture"));
    // Label1's mnemonic then focuses the first sort button, and the base reports Label1 as that
    // button's label.
    form.Label1.setBuddy(&form.RadioButton1);
    new PictureMenuKeys(form); // owned by the window
}

} // namespace app
