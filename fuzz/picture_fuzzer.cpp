// Feeds arbitrary bytes to the picture loader under every extension it accepts, and under none.
// A refused picture is a base::Error; anything else (a crash, a sanitizer report, a hang,
// memory beyond the limit) is a fault.
#include "fuzzfiles.h"
#include "pictureinput.h"

#include "base/error.h"
#include "views/pictureloader.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string gFolder;

// The image plugins (tiff, icns) are found through the application's library paths.
QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "picture_fuzzer";
    static char *argv[] = { name, nullptr };
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return app;
}

// Decoders complain on the console about most inputs; at thousands of inputs a second that is
// only noise and time.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// Each input's file is removed after its run; what is left at a normal exit is the folder.
void removeFolder()
{
    ::rmdir(gFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    application();
    qInstallMessageHandler(dropMessage);
    char pattern[] = "/tmp/vrellindb-picture-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    gFolder = pattern;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string extension = fuzzinput::extensionFor(data[0]);
    const std::string path = gFolder + "/input" + (extension.empty() ? "" : "." + extension);
    if (!fuzzfiles::writeFile(path, data + 1, size - 1))
        std::abort();
    try {
        const QImage picture = views::loadPicture(QByteArray::fromStdString(path));
        // A decoded picture is complete: every pixel can be read.
        if (picture.isNull())
            std::abort();
        volatile QRgb corner = picture.pixel(picture.width() - 1, picture.height() - 1);
        (void)corner;
    } catch (const base::Error &) { }
    ::unlink(path.c_str());
    return 0;
}
