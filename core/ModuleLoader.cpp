#include "core/ModuleLoader.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace core {

namespace {

std::filesystem::path programFolder()
{
    if (QCoreApplication::instance())
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

QString shownPath(const std::filesystem::path &file)
{
    return QFile::decodeName(QByteArray::fromStdString(file.native()));
}

// The module's table, checked against the interface this program was built with.
const void *tableOf(void *handle, const char *entryPoint, bool (*usable)(const void *), QString &reason)
{
    using EntryPoint = const void *(*)();
    const auto entry = reinterpret_cast<EntryPoint>(::dlsym(handle, entryPoint));
    if (!entry) {
        reason = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const void *table = entry();
    if (!table || !usable(table)) {
        reason = QStringLiteral("модуль от другой версии программы");
        return nullptr;
    }
    return table;
}

// Keeps the module loaded for the rest of the run.
const void *open(const char *file, const char *entryPoint, bool (*usable)(const void *), QString &reason)
{
    void *handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reason = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    return tableOf(handle, entryPoint, usable, reason);
}

} // namespace

LoadedModule loadModule(const char *fileName, const char *entryPoint, bool (*usable)(const void *table))
{
    LoadedModule result;
    // The application folder first; an installed program keeps its modules in a folder of their
    // own, at the same place relative to the executables as at install time.
    const std::filesystem::path folder = programFolder();
    std::vector<std::filesystem::path> candidates{folder / fileName};
#ifdef QUELMORO_MODULE_DIR_FROM_BIN
    candidates.push_back((folder / QUELMORO_MODULE_DIR_FROM_BIN / fileName).lexically_normal());
#endif
    for (const std::filesystem::path &candidate : candidates) {
        std::error_code missing;
        if (!std::filesystem::exists(candidate, missing))
            continue;
        // Found but unusable (its libraries missing, say): that is the reason to give.
        result.tried = shownPath(candidate);
        result.table = open(candidate.c_str(), entryPoint, usable, result.reason);
        return result;
    }
    // A program that links the module (the tests) has it already, or its run path names the folder.
    result.tried = shownPath(candidates.front());
    QString unused;
    result.table = open(fileName, entryPoint, usable, unused);
    if (!result.table)
        result.reason = QStringLiteral("файл не найден");
    return result;
}

} // namespace core
