/*
 * Loads the video module once and passes each read to the function table it returns. Reads treat a
 * failed load as an empty result, while `requireReaderModule` turns the same kept result into an
 * error.
 */
#include "video/VideoModule.h"

#include "core/Errors.h"
#include "core/ModuleLoader.h"

#include <QDir>

namespace video {

namespace {

bool usable(const void *table)
{
    const auto *module = static_cast<const ReaderModule *>(table);
    // The version is compared first, so `read` is looked at only in a table of the expected
    // layout.
    return module->interfaceVersion == ReaderModule::kInterfaceVersion && module->read;
}

const core::LoadedModule &loaded()
{
    // Initialised once even when several threads arrive together; a result without a table is kept
    // too.
    static const core::LoadedModule result = core::loadModule(kModuleFileName, kEntryPoint, usable);
    return result;
}

} // namespace

const ReaderModule *readerModule()
{
    return static_cast<const ReaderModule *>(loaded().table);
}

const ReaderModule &requireReaderModule()
{
    const core::LoadedModule &result = loaded();
    if (!result.table)
        throw core::CommandError(QStringLiteral("Не удаётся загрузить модуль видео"),
                                 QDir::toNativeSeparators(result.tried), result.reason);
    return *static_cast<const ReaderModule *>(result.table);
}

void readVideo(VideoRead &call) noexcept
{
    // Cleared before the lookup, so without a module a reused call holds no earlier file's facts.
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
