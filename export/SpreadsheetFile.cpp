#include "export/SpreadsheetFile.h"

#include "core/Errors.h"
#include "core/FileWrite.h"
#include "core/Locale.h"
#include "core/ModuleLoader.h"
#include "export/SpreadsheetModule.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace exports {

namespace {

// The folder workbooks are rendered in and handed over from: $TMPDIR as the user set it, else
// /tmp, the folder libxlsxwriter's own files would go to. (QDir::tempPath is empty for a $TMPDIR
// that does not exist, which would put the folders in the current one.)
QString temporaryFolder()
{
    const QString set = qEnvironmentVariable("TMPDIR");
    return set.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(set);
}

[[noreturn]] void failInTemporaryFolder(int error)
{
    throw core::CommandError(QStringLiteral("Не удаётся записать книгу во временную папку"),
                             QDir::toNativeSeparators(temporaryFolder()), core::systemErrorText(error));
}

// Put first into each of our folders there: a folder of the user's may have a name like ours and
// hold a workbook of that name, but never this.
constexpr char kFolderMarker[] = ".quelmoro-export";

// A fresh folder of our own in the temporary folder, removed with what it holds unless kept.
class WorkFolder {
public:
    explicit WorkFolder(const char *prefix)
    {
        QByteArray name = QFile::encodeName(temporaryFolder()) + '/' + prefix + "XXXXXX";
        if (!::mkdtemp(name.data()))
            failInTemporaryFolder(errno);
        path_ = QFile::decodeName(name);
        // Unmarked, a folder that a kill leaves is merely never cleaned up.
        (void)core::markAsOurs(path_, kFolderMarker);
    }
    ~WorkFolder()
    {
        if (!kept_)
            QDir(path_).removeRecursively();
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    const QString &path() const { return path_; }
    QString filePath(const QString &name) const { return path_ + u'/' + name; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

bool usable(const void *table)
{
    const auto *module = static_cast<const WorkbookModule *>(table);
    return module->interfaceVersion == WorkbookModule::kInterfaceVersion && module->render;
}

// The module that renders workbooks, loaded at the first write and kept for the run.
const WorkbookModule &requireWorkbookModule()
{
    static const core::LoadedModule loaded = core::loadModule(kWorkbookModuleFileName, kWorkbookEntryPoint, usable);
    if (!loaded.table)
        throw core::CommandError(QStringLiteral("Не удаётся загрузить модуль записи книг Excel"),
                                 QDir::toNativeSeparators(loaded.tried), loaded.reason);
    return *static_cast<const WorkbookModule *>(loaded.table);
}

// Renders into `file`, a path of our own that nobody else reads until it is complete.
void renderWorkbook(const WorkbookModule &module, const Workbook &book, const QString &file,
                    const QString &tempFolder, const QString &shownPath)
{
    WorkbookRender call;
    call.book = &book;
    call.file = QFile::encodeName(file);
    call.tempFolder = QFile::encodeName(tempFolder);
    call.decimalSeparator = core::locale::decimalSeparator();
    module.render(call);
    if (call.temporaryFolderFailed)
        failInTemporaryFolder(call.systemError != 0 ? call.systemError : EIO);
    if (call.failed)
        throw core::CommandError(QStringLiteral("Не удаётся записать книгу"), QDir::toNativeSeparators(shownPath),
                                 call.reason.isEmpty() ? core::systemErrorText(call.systemError) : call.reason);
}

// The folders the workbook export makes in the temporary folder: "quelmoro-xlsx-" (rendering) or
// "quelmoro-" (a workbook handed to the spreadsheet program), then six letters or digits.
bool isWorkbookFolderName(std::string_view name)
{
    constexpr std::string_view kPrefix = "quelmoro-";
    constexpr std::string_view kRendering = "xlsx-";
    if (!name.starts_with(kPrefix))
        return false;
    name.remove_prefix(kPrefix.size());
    if (name.starts_with(kRendering) && name.size() == kRendering.size() + 6)
        name.remove_prefix(kRendering.size());
    return name.size() == 6 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

constexpr char kRenderedName[] = "book.xlsx";
constexpr char kOpenedName[] = "Книга1.xlsx";

// Only the workbooks this export puts there: a folder holding anything else (the user may have
// saved something beside the workbook, or the spreadsheet program still has it open and keeps
// its lock file there) is left alone.
bool isWorkbookFolderEntry(std::string_view name)
{
    return name == kRenderedName || name == kOpenedName;
}

// Folders a killed export left behind, and workbooks handed over long ago.
void removeStaleWorkbookFolders()
{
    core::removeStaleEntries(temporaryFolder(), core::Leftovers{isWorkbookFolderName, kFolderMarker, isWorkbookFolderEntry});
}

} // namespace

void saveWorkbook(const Workbook &book, const QString &path)
{
    // libxlsxwriter writes to a file name of its own choosing; render in a private folder and
    // copy the finished bytes with the checked write, so the target is replaced whole or not at all.
    const WorkbookModule &module = requireWorkbookModule();
    removeStaleWorkbookFolders();
    const WorkFolder work("quelmoro-xlsx-");
    const QString rendered = work.filePath(QString::fromUtf8(kRenderedName));
    renderWorkbook(module, book, rendered, work.path(), path);

    QFile in(rendered);
    if (!in.open(QIODevice::ReadOnly))
        core::throwCannotWrite(path);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        core::throwCannotWrite(path);
    core::writeFileWhole(path, bytes);
}

Spreadsheet::Presenter saveWorkbookTo(const QString &path)
{
    return [path](const Workbook &book) { saveWorkbook(book, path); };
}

Spreadsheet::Presenter openWorkbookWith(FileOpener open)
{
    return [open = std::move(open)](const Workbook &book) {
        WorkFolder folder("quelmoro-");
        // A new workbook's own name; the folder is fresh, so it never meets an older file.
        const QString path = folder.filePath(QString::fromUtf8(kOpenedName));
        saveWorkbook(book, path);
        // From here on the file is the user's: it stays, whether the program takes it or not, until a
        // later export finds it a day old with nothing else in its folder.
        folder.keep();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
        if (!open(path))
            throw core::CommandError(
                QStringLiteral("Не удаётся открыть книгу программой по умолчанию. Книга записана в файл"),
                QDir::toNativeSeparators(path));
    };
}

bool desktopHasDefaultApplication(const QString &mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool openWithDesktop(const QString &path)
{
    constexpr int kSettleMilliseconds = 5000;
    // Not parented: an opener that runs the program in the foreground must outlive this window's
    // objects; it deletes itself once it ends.
    auto *opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Waited for in an event loop of its own, not by blocking: where xdg-open runs the office
    // program in the foreground the wait takes the whole settle time, and the window must go on
    // painting and answering meanwhile.
    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(opener, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(opener, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    QTimer::singleShot(kSettleMilliseconds, &loop, &QEventLoop::quit);
    opener->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failedToStart) {
        delete opener;
        return false;
    }
    if (opener->state() != QProcess::NotRunning) {
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    delete opener;
    return opened;
}

bool ProgIdRegistered(const QString &progId, const std::function<bool(const QString &mimeType)> &hasDefaultApplication)
{
    if (progId.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) != 0)
        return false;
    return hasDefaultApplication(QString::fromLatin1(kXlsxMimeType));
}

} // namespace exports
