/*
 * Support code shared by the test executables: fixture SQL, file hashes, a scoped working
 * directory and an answerer for modal dialogs. DialogAnswerer polls on a timer for the active
 * modal widget and records what it shows. It then lets the caller's answer, or an OK press, handle
 * the dialog, and closes whatever stayed open.
 */
#include "fixtures.h"

#include "support/database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace fixtures {

void execSql(const QString &dbPath, const QByteArray &sql)
{
    try {
        support::execute(dbPath, sql);
    } catch (const support::Error &failure) {
        qFatal("fixture SQL failed: %s", failure.what());
    }
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    // An unreadable file yields the word "missing", which never equals a 64-character hex digest.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

WorkingDirectory::WorkingDirectory(const QString &path)
    : mPrevious(QDir::currentPath())
{
    QDir::setCurrent(path);
}

WorkingDirectory::~WorkingDirectory()
{
    QDir::setCurrent(mPrevious);
}

DialogAnswerer::DialogAnswerer(Answer answer)
    : mAnswer(std::move(answer))
{
    QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
    // The timer keeps firing every 5 ms inside a modal dialog's own event loop.
    mTimer.start(5);
}

DialogAnswerer::~DialogAnswerer()
{
    mTimer.stop();
}

QStringList DialogAnswerer::texts() const
{
    QStringList texts;
    for (const SeenDialog &d : mSeen)
        texts << d.text;
    return texts;
}

void DialogAnswerer::pressButton(QWidget *dialog, QMessageBox::StandardButton button)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        if (QAbstractButton *b = box->button(button)) {
            b->click();
            return;
        }
    }
    // A dialog that is not a message box, or that lacks that button, is closed instead.
    dialog->close();
}

void DialogAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    // mLast keeps a later tick from handling the same dialog again while the answer is still at
    // work on it.
    if (!dialog || !dialog->isVisible() || dialog == mLast)
        return;
    mLast = dialog;
    SeenDialog seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.objectName = dialog->objectName();
    seen.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
    }
    mSeen.push_back(seen);
    // The answer may delete the dialog; the guard then turns null.
    QPointer<QWidget> guard(dialog);
    if (mAnswer)
        mAnswer(dialog);
    else
        pressButton(dialog, QMessageBox::Ok);
    if (guard && guard->isVisible())
        guard->close();
    mLast = nullptr;
}

QString errorText(const QString &message)
{
    QString text = message;
    // For example, "Disk full" becomes "Disk full." followed by the two instructions.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text
        + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                         "Press Abort to kill the program.");
}

} // namespace fixtures
