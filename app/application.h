// The application object: its event dispatch is the last place a failure can be caught before
// it would cross the toolkit's frames.
#pragma once

#include <QApplication>

namespace app {

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace app
