// Small fixture builders shared by the test executables: catalogues made with the SQLite C
// interface in a temporary folder, file hashes, and answering the modal dialogs a gesture opens.
#pragma once

#include "support/schema.h"

#include <QByteArray>
#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace fixtures {

using support::kSchema;

// Runs the statements on the database file (created when missing); a failure ends the test
// program with the engine's message.
void execSql(const QString &dbPath, const QByteArray &sql);
QByteArray fileHash(const QString &path);

// Makes a folder the process's working directory for the life of the object.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString &path);
    ~WorkingDirectory();

private:
    QString mPrevious;
};

struct SeenDialog
{
    QString className;
    QString objectName;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Answers every modal dialog that opens while it lives, recording what each one showed. The
// answer is chosen per dialog; a dialog is always closed, so a failing check cannot hang.
class DialogAnswerer
{
public:
    using Answer = std::function<void(QWidget *dialog)>;
    explicit DialogAnswerer(Answer answer = {});
    ~DialogAnswerer();

    const std::vector<SeenDialog> &seen() const { return mSeen; }
    QStringList texts() const;

    static void pressButton(QWidget *dialog, QMessageBox::StandardButton button);

private:
    void poll();

    Answer mAnswer;
    QTimer mTimer;
    std::vector<SeenDialog> mSeen;
    QWidget *mLast = nullptr;
};

// The error dialog's whole text for a message.
QString errorText(const QString &message);

} // namespace fixtures
