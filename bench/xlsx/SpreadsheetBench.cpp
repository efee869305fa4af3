// The spreadsheet exports on big lists: building the table and recording the workbook, then
// rendering it to an .xlsx file. The operations counter shows that only the rendering grows.

#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QTemporaryDir>

namespace {

// Each field is computed from the row index, so every run measures the same list. Ten neighbouring
// rows share a group: i = 23 gives group 2, album 23, size "73,3", bitrate 128 + 3 * 32 = 224 and
// year 1983.
QVector<core::MusicRow> musicRows(int count)
{
    QVector<core::MusicRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("Группа %1  \\  Альбом номер %2").arg(i / 10).arg(i),
                     {QStringLiteral("%1,%2").arg(50 + i % 700).arg(i % 10), QString::number(128 + i % 5 * 32),
                      QStringLiteral("Rock"), QStringLiteral("Россия"), QStringLiteral("-"), QString::number(1960 + i % 60)}});
    return rows;
}

void BM_MusicWorkbookRecorded(benchmark::State &state)
{
    // The default locale is process-wide; setting it keeps the run independent of the machine's
    // own locale, and its decimal comma matches the sizes in the rows.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QVector<core::MusicRow> rows = musicRows(static_cast<int>(state.range(0)));
    int operations = 0;
    for (auto _ : state) {
        exports::Spreadsheet application([](const exports::Workbook &book) { benchmark::DoNotOptimize(&book); });
        exports::fillWorkbook(application, exports::musicValueTable(rows, true), QStringLiteral("mp3"), exports::musicLayout());
        operations = application.operationCount();
    }
    // The loop overwrites the count, so this shows the last pass and not a sum over passes.
    state.counters["operations"] = operations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MusicWorkbookRecorded)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

// Runs the same loop as BM_MusicWorkbookRecorded but with a saving callback, so for equal row
// counts the difference in time is the cost of saving.
void BM_MusicWorkbookWritten(benchmark::State &state)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QVector<core::MusicRow> rows = musicRows(static_cast<int>(state.range(0)));
    // Made once outside the timed loop and removed with its content on return; each pass saves to
    // the same path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    int operations = 0;
    for (auto _ : state) {
        exports::Spreadsheet application(exports::saveWorkbookTo(path));
        exports::fillWorkbook(application, exports::musicValueTable(rows, true), QStringLiteral("mp3"), exports::musicLayout());
        operations = application.operationCount();
    }
    state.counters["operations"] = operations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MusicWorkbookWritten)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
