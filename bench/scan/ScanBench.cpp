// How long `quelmoro-cli scan` takes on a collection of 10,000 albums next to
// `find ROOT -type f -printf '%s\n'` on the same tree (both with a warm cache), and what adding
// one row costs in an empty and in a long music list, with and without a view on it.
//
// Run: build/bench/scan/scan_bench [--benchmark_filter=...]. Set QUELMORO_BENCH_DIR to build
// the collection somewhere other than the temporary folder.

#include "core/Application.h"
#include "core/RowListModel.h"

#include <QApplication>
#include <QByteArray>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kGroups = 500;
constexpr int kAlbumsPerGroup = 20; // 10,000 albums
constexpr int kTracksPerAlbum = 10;
constexpr off_t kTrackBytes = 1536 * 1024;

// An MP3 of a few frames behind an ID3v2.3 tag with genre, comment and year.
QByteArray smallMp3()
{
    const auto frame = [](const char *id, const QByteArray &body) {
        const quint32 size = body.size();
        return QByteArray(id, 4) + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size) +
               QByteArray(2, '\0') + body;
    };
    QByteArray frames = frame("TCON", QByteArray(1, '\0') + "Rock") +
                        frame("COMM", QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + "Country: Russia") +
                        frame("TYER", QByteArray(1, '\0') + "1999");
    const quint32 size = frames.size();
    QByteArray mp3 = QByteArray("ID3\x03\x00\x00", 6) + char((size >> 21) & 0x7f) + char((size >> 14) & 0x7f) +
                     char((size >> 7) & 0x7f) + char(size & 0x7f) + frames;
    // MPEG 1 Layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
    for (int i = 0; i < 8; ++i)
        mp3 += QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(413, '\0');
    return mp3;
}

void writeFile(const std::string &path, const QByteArray &content, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    if ((!content.isEmpty() && ::write(fd, content.constData(), content.size()) != content.size()) ||
        ::ftruncate(fd, std::max<off_t>(size, content.size())) != 0)
        std::abort();
    ::close(fd);
}

// The collection, made once per run: sparse tracks keep it small on disk.
class Collection {
public:
    Collection()
        : dir_(qEnvironmentVariableIsSet("QUELMORO_BENCH_DIR")
                   ? QTemporaryDir(qEnvironmentVariable("QUELMORO_BENCH_DIR") + "/scan-bench-XXXXXX")
                   : QTemporaryDir())
    {
        root_ = dir_.path().toStdString() + "/Music";
        const QByteArray mp3 = smallMp3();
        char name[64];
        for (int g = 0; g < kGroups; ++g) {
            for (int a = 0; a < kAlbumsPerGroup; ++a) {
                std::snprintf(name, sizeof name, "/Group %03d/Album %02d", g, a);
                const std::string album = root_ + name;
                std::filesystem::create_directories(album);
                writeFile(album + "/01 - Track.mp3", mp3, 0);
                for (int t = 2; t <= kTracksPerAlbum; ++t) {
                    std::snprintf(name, sizeof name, "/%02d - Track.mp3", t);
                    writeFile(album + name, {}, kTrackBytes);
                }
                writeFile(album + "/cover.jpg", {}, 40000);
            }
        }
        writeFile(dir_.path().toStdString() + "/set.ini", {}, 0);
    }
    ~Collection()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string &root() const { return root_; }
    std::string settings() const { return dir_.path().toStdString() + "/set.ini"; }

private:
    QTemporaryDir dir_;
    std::string root_;
};

double secondsOf(const std::string &command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScanBesideFind(benchmark::State &state)
{
    static const Collection collection;
    const std::string find = "find '" + collection.root() + "' -type f -printf '%s\\n' > /dev/null";
    const std::string scan = std::string("'" QUELMORO_APP_DIR "/quelmoro-cli' scan --settings '") +
                             collection.settings() + "' '" + collection.root() + "' > /dev/null";
    secondsOf(find); // warm the cache
    secondsOf(scan);
    double findSeconds = 0, scanSeconds = 0;
    for (auto _ : state) {
        const double f = secondsOf(find);
        const double s = secondsOf(scan);
        findSeconds += f;
        scanSeconds += s;
        state.SetIterationTime(f + s);
    }
    state.counters["albums"] = kGroups * kAlbumsPerGroup;
    state.counters["find_s"] = benchmark::Counter(findSeconds, benchmark::Counter::kAvgIterations);
    state.counters["scan_s"] = benchmark::Counter(scanSeconds, benchmark::Counter::kAvgIterations);
    state.counters["scan_per_find"] = scanSeconds / findSeconds;
}
BENCHMARK(BM_ScanBesideFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Adding one album row to a sorted list already holding state.range(0) rows (and taking it out
// again outside the timing). With range(1) set, a table view shows the list, as in the window.
// range(2): 0 puts the row between existing ones (a second scan into a long list), 1 after all
// of them (a first scan, whose folders come in name order).
void BM_AddRow(benchmark::State &state)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    std::unique_ptr<QTableView> view;
    if (state.range(1)) {
        view = std::make_unique<QTableView>();
        view->setModel(&list);
        view->setUpdatesEnabled(false); // as during a scan
    }
    char name[64];
    for (int i = 0; i < state.range(0); ++i) {
        std::snprintf(name, sizeof name, "Group %05d  \\  Album", i * 2);
        list.addRow({QString::fromLatin1(name), {"15", "192", "Rock", "-", "-"}});
    }
    int next = 0;
    for (auto _ : state) {
        const int between = (next++ % std::max<int>(1, state.range(0))) * 2 + 1;
        std::snprintf(name, sizeof name, "Group %05d  \\  Album", state.range(2) ? 99999 : between);
        const int at = list.addRow({QString::fromLatin1(name), {"15", "192", "Rock", "-", "-"}});
        state.PauseTiming();
        list.removeRowAt(at);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRow)->ArgsProduct({{0, 1000, 20000}, {0, 1}, {0, 1}})->ArgNames({"rows", "view", "atEnd"});

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::setUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
