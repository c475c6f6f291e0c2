/*
 * Converts between Qt path text and std::filesystem paths, using wide strings on Windows and Qt's
 * file-name encoding elsewhere, and builds the program's folders from the application folder and
 * the per-user data location.
 */
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include "core/Paths.h"

std::filesystem::path ToPath(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    // encodeName gives the bytes the file system uses for the name, so names outside ASCII survive
    // the round trip through FromPath.
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

ProgramPaths PlatformPaths() {
    ProgramPaths paths;
    paths.ProgramFolder = ProgramFolderFor(ToPath(QCoreApplication::applicationDirPath()));
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    paths.DataFolder = DataFolderFrom(LocalAppDataVariable(), ToPath(userData) / "BrevRec");
    return paths;
}
