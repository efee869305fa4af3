#include "video/VideoModule.h"

#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <system_error>
#include <vector>

namespace video {

namespace {

struct LoadResult {
    const ReaderModule *module = nullptr;
    QString tried;  // the file looked for first, for the message
    QString reason; // what the loader said about it
};

std::filesystem::path programFolder()
{
    if (QCoreApplication::instance())
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

// The module's table, checked against the interface this program was built with.
const ReaderModule *tableOf(void *handle, QString &reason)
{
    using EntryPoint = const ReaderModule *(*)();
    const auto entry = reinterpret_cast<EntryPoint>(::dlsym(handle, kEntryPoint));
    if (!entry) {
        reason = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const ReaderModule *table = entry();
    if (!table || table->interfaceVersion != ReaderModule::kInterfaceVersion || !table->read) {
        reason = QStringLiteral("модуль от другой версии программы");
        return nullptr;
    }
    return table;
}

// Keeps the module loaded for the rest of the run.
const ReaderModule *open(const char *file, QString &reason)
{
    void *handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reason = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    return tableOf(handle, reason);
}

LoadResult load()
{
    LoadResult result;
    // The application folder first; an installed program keeps its modules in a folder of their
    // own, at the same place relative to the executables as at install time.
    const std::filesystem::path folder = programFolder();
    std::vector<std::filesystem::path> candidates{folder / kModuleFileName};
#ifdef QUELMORO_MODULE_DIR_FROM_BIN
    candidates.push_back((folder / QUELMORO_MODULE_DIR_FROM_BIN / kModuleFileName).lexically_normal());
#endif
    for (const std::filesystem::path &candidate : candidates) {
        std::error_code missing;
        if (!std::filesystem::exists(candidate, missing))
            continue;
        // Found but unusable (FFmpeg's libraries missing, say): that is the reason to give.
        result.tried = QFile::decodeName(QByteArray::fromStdString(candidate.native()));
        result.module = open(candidate.c_str(), result.reason);
        return result;
    }
    // A program that links the module (the tests) has it already, or its run path names the folder.
    result.tried = QFile::decodeName(QByteArray::fromStdString(candidates.front().native()));
    QString unused;
    result.module = open(kModuleFileName, unused);
    if (!result.module)
        result.reason = QStringLiteral("файл не найден");
    return result;
}

const LoadResult &loaded()
{
    static const LoadResult result = load();
    return result;
}

} // namespace

const ReaderModule *readerModule()
{
    return loaded().module;
}

const ReaderModule &requireReaderModule()
{
    const LoadResult &result = loaded();
    if (!result.module)
        throw core::CommandError(QStringLiteral("Не удаётся загрузить модуль видео"),
                                 QDir::toNativeSeparators(result.tried), result.reason);
    return *result.module;
}

void readVideo(VideoRead &call) noexcept
{
    call.video = {};
    call.openError = 0;
    if (const ReaderModule *module = readerModule())
        module->read(call);
}

void VideoProperties::ReadInfo() noexcept
{
    // The name is lent to the read and given back: moves cannot fail, a copy could.
    VideoRead call;
    call.file = std::move(FileName);
    call.limits = limits;
    readVideo(call);
    FileName = std::move(call.file);
    Video = std::move(call.video);
}

} // namespace video
