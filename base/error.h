// The one failure type the viewer throws: it carries the user-facing text.
#pragma once

#include <QByteArray>

#include <exception>
#include <utility>

namespace base {

// Every failure the viewer reports carries the user-facing text, built once where it is known.
class Error : public std::exception
{
public:
    explicit Error(QByteArray message)
        : mMessage(std::move(message))
    { }
    const char *what() const noexcept override { return mMessage.constData(); }
    const QByteArray &message() const { return mMessage; }

private:
    QByteArray mMessage;
};

} // namespace base
