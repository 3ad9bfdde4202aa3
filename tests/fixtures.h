// Small fixture builders shared by the test executables: catalogues made with the SQLite C
// interface in a temporary folder, file hashes, answering the modal dialogs a gesture opens, and
// the main every test executable runs.
#pragma once

#include "app/application.h"
#include "support/schema.h"

#include <QByteArray>
#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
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

// Runs the test object's cases under the viewer's own application object, set up as the
// viewer's entry sets it up: a failure no handler catches ends where it ends in the program.
template <typename Test, typename... Args> int runTests(int argc, char **argv, Args &&...args)
{
    app::Application::disableToolkitScaling();
    // A native file dialog cannot be driven by the test.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    app::Application application(argc, argv);
    Test test(std::forward<Args>(args)...);
    return QTest::qExec(&test, argc, argv);
}

} // namespace fixtures

// The main of a test executable whose test object needs nothing from the command line.
#define VRELLINDB_TEST_MAIN(Test)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return fixtures::runTests<Test>(argc, argv);                                               \
    }
