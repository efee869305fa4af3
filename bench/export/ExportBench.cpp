// Writing big lists: each iteration builds the whole file in memory and writes it once.

#include "export/HtmlExport.h"
#include "export/TextExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Times the four exports, text and HTML for music and video lists, on 20,000 generated rows each.
// Every benchmark prepares its rows and an OutputFolder before the loop, so only the save call is
// measured. The save functions get their target folder through the settings object.
constexpr int kRows = 20000;

QVector<core::MusicRow> musicRows()
{
    QVector<core::MusicRow> rows;
    // Ten consecutive albums share a group: row 25 is album 25 of group 2, with size "65,5" and
    // year 1985. The ampersand is a special character in HTML.
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("Группа номер %1  \\  Альбом «%2» & друзья").arg(i / 10).arg(i),
                     {QString::number(40 + i % 300) + ",5", "192", QStringLiteral("Рок"), QStringLiteral("Россия"), "-",
                      QString::number(1960 + i % 60)}});
    return rows;
}

QVector<core::VideoRow> videoRows()
{
    QVector<core::VideoRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("Фильм %1 (часть 2).mkv").arg(i), {"1400,2", "1920x1080", "01:32:10", "H.264/AVC"}});
    return rows;
}

struct OutputFolder {
    // Must stay ahead of settings, whose initializer uses it; on destruction the settings go
    // first, then the folder with the exported files.
    QTemporaryDir dir;
    settings::SettingsFile settings{dir.filePath("set.ini")};
    OutputFolder() { settings.write(settings::kSaveDir, dir.path() + u'/'); }
};

// QUELMORO_SOURCE_DIR has to expand to a string literal, since it is joined to the next one by
// literal concatenation.
const QString kTemplates = QStringLiteral(QUELMORO_SOURCE_DIR "/templates");

void MusicText(benchmark::State &state)
{
    OutputFolder place;
    const QVector<core::MusicRow> rows = musicRows();
    // The fixed date keeps the input equal between runs.
    for (auto _ : state)
        benchmark::DoNotOptimize(exports::saveMusicText(place.settings, rows, true, QDate(2026, 12, 22)));
}

void VideoText(benchmark::State &state)
{
    OutputFolder place;
    const QVector<core::VideoRow> rows = videoRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(exports::saveVideoText(place.settings, rows, QDate(2026, 12, 22)));
}

void MusicHtml(benchmark::State &state)
{
    OutputFolder place;
    const QVector<core::MusicRow> rows = musicRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(exports::saveMusicHtml(place.settings, rows, true, true, kTemplates));
}

void VideoHtml(benchmark::State &state)
{
    OutputFolder place;
    const QVector<core::VideoRow> rows = videoRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(exports::saveVideoHtml(place.settings, rows, true, kTemplates));
}

} // namespace

BENCHMARK(MusicText)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoText)->Unit(benchmark::kMillisecond);
BENCHMARK(MusicHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoHtml)->Unit(benchmark::kMillisecond);
