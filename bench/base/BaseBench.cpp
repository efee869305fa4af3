// Saving and filling with big bases and lists: 100,000 base lines, 20,000 rows.

#include "base/FillBase.h"
#include "base/SaveBase.h"
#include "app/BaseFillDialog.h"
#include "core/Codepage.h"
#include "core/Application.h"
#include "core/Progress.h"
#include "core/RowListModel.h"
#include "settings/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// Times filling the genres of a 20,000-row list from a generated base, with and without event
// handling and through the dialog, and also building base lines from such rows. groupName supplies
// both the base keys and the row names, so the two sides can match. Each fill benchmark writes its
// base to a temporary folder first, then rebuilds the list with the clock paused before every
// timed fill. main creates the QApplication before running them, because the dialog is a widget.
const QString kSeparator = QStringLiteral("  \\  ");
constexpr int kBaseLines = 100000;
constexpr int kRows = 20000;

// Stems repeat every 5 and numbers every 50,000, since 7919 shares no factor with 50,000, so names
// are distinct for i from 0 to 49,999 and then start over. For i = 7 the number is 55433 % 50000,
// giving "Band, The 5433". The largest i used here, 59,999, gives a product of 475,132,081, which
// still fits an int.
QString groupName(int i)
{
    // Latin and Cyrillic names, some with the article, spread over the alphabet.
    static const QStringList stems{"The Group", "Группа", "Band, The", "Ансамбль", "Project"};
    return QStringLiteral("%1 %2").arg(stems[i % stems.size()]).arg((i * 7919) % 50000);
}

QVector<core::MusicRow> musicRows()
{
    QVector<core::MusicRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.append({groupName(i * 3) + kSeparator + QStringLiteral("Album %1").arg(i),
                     {"100", "192", i % 4 == 0 ? QStringLiteral("-") : QStringLiteral("Rock %1").arg(i % 40), "-", "-"}});
    return rows;
}

// A base whose keys repeat, so that the first-match rule matters, and half the rows find a key.
QByteArray bigBase()
{
    QByteArray content;
    for (int i = 0; i < kBaseLines; ++i)
        content += base::lowerCp1251(core::toCp1251(groupName(i % 60000))) + "=Genre " + QByteArray::number(i) + "\r\n";
    return content;
}

void fillList(core::RowListModel &list, const QVector<core::MusicRow> &rows)
{
    // The list outlives the iterations, so without this it would grow by 20,000 rows each time.
    list.clear();
    for (const core::MusicRow &row : rows)
        list.addRow(row);
}

class Pumping : public core::ProgressObserver {
public:
    void processEvents() override { QCoreApplication::processEvents(); }
};

bool writeBase(const QString &path)
{
    QFile file(path);
    // A failed write returns -1. The file closes on return, which flushes it before a fill reads
    // it.
    return file.open(QIODevice::WriteOnly) && file.write(bigBase()) >= 0;
}

void runFill(benchmark::State &state, core::ProgressObserver &observer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("genrebd.txt");
    // SkipWithError does not leave the function; it makes the benchmark loop run zero iterations.
    if (!writeBase(path))
        state.SkipWithError("cannot write the base");
    const QVector<core::MusicRow> rows = musicRows();
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    for (auto _ : state) {
        state.PauseTiming();
        fillList(list, rows);
        state.ResumeTiming();
        base::fillFromBase(list, path, base::Target::Genre, base::FillMode::AllRows, kSeparator, observer);
    }
    state.counters["rows"] = kRows;
    state.counters["lines"] = kBaseLines;
}

void BM_FillWithoutPumping(benchmark::State &state)
{
    core::ProgressObserver quiet;
    runFill(state, quiet);
}
BENCHMARK(BM_FillWithoutPumping)->Unit(benchmark::kMillisecond);

// With an application event loop pumped after every line and row, as the dialog does.
void BM_FillPumpingEvents(benchmark::State &state)
{
    Pumping pumping;
    runFill(state, pumping);
}
BENCHMARK(BM_FillPumpingEvents)->Unit(benchmark::kMillisecond);

// The whole run of the fill dialog, shown offscreen, with its label and progress bar.
void BM_FillInTheDialog(benchmark::State &state)
{
    // Declared first and so destroyed last, after the dialog, the settings and the list that refer
    // to each other or to this folder.
    QTemporaryDir dir;
    if (!writeBase(base::pathIn(dir.path(), base::Target::Genre)))
        state.SkipWithError("cannot write the base");
    const QVector<core::MusicRow> rows = musicRows();
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    settings::SettingsFile settings(dir.filePath("set.ini"));
    app::BaseFillDialog dialog(list, settings);
    dialog.setBaseFolder(dir.path());
    dialog.setFill(base::Target::Genre, base::FillMode::AllRows);
    dialog.show();
    for (auto _ : state) {
        state.PauseTiming();
        fillList(list, rows);
        state.ResumeTiming();
        dialog.runFill();
    }
}
BENCHMARK(BM_FillInTheDialog)->Unit(benchmark::kMillisecond);

void BM_SaveLines(benchmark::State &state)
{
    const QVector<core::MusicRow> rows = musicRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(base::baseLines(rows, base::Target::Genre, kSeparator));
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_SaveLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::setUpApplication();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
