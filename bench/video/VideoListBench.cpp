// The clip list over a folder of mixed clips and other files, beside mediainfo and ffprobe
// reading the same properties of the same folder.
//
//   build/bench/video/video_bench [--benchmark_filter=...]

#include "core/Application.h"
#include "core/RowListModel.h"
#include "scan/FolderListers.h"
#include "tests/support/Clips.h"
#include "video/ClipList.h"
#include "video/VideoProperties.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Times three ways of reading clip properties over one generated folder tree: the program's own
// clip list, one mediainfo process, and one ffprobe process per file. The benchmarks share the
// tree through collection(), which builds it on the first call, and each calls it ahead of its
// timed loop so that the building is not measured. A tree that could not be made leaves ready
// false, and the benchmarks then skip themselves. reportPerFile turns each result into time per
// file, so the three can be compared.
constexpr int kFolders = 20;
constexpr int kCopiesPerFolder = 26; // 20 x 26 = 520 files

// Owns the tree: the paths in files point below root, whose folder is removed when the object is
// destroyed.
struct Collection {
    QTemporaryDir root;
    std::vector<scan::Path> files;
    // Set as the last step of the building, so an early return leaves it false. Check it before
    // using files.
    bool ready = false;
};

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *item : list)
        result << QString::fromLatin1(item);
    return result;
}

// Made once: a dozen kinds of clip at 320x240, pictures, audio and text, copied into
// folders under new names; every tenth folder also holds a sparse 3 GiB clip.
Collection &collection()
{
    // A function-local static runs this lambda once, on the first call, and the result lives until
    // the program exits. A failure is therefore not retried by later benchmarks.
    static Collection made = [] {
        Collection c;
        const QString kinds = c.root.filePath(QStringLiteral("kinds"));
        QDir().mkpath(kinds);
        const struct {
            const char *name;
            std::initializer_list<const char *> codec;
        } clips[] = {
            {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}},
            {"divx.avi", {"-c:v", "mpeg4", "-vtag", "DIVX"}},
            {"mp43.avi", {"-c:v", "msmpeg4"}},
            {"wmv2.wmv", {"-c:v", "wmv2", "-f", "asf"}},
            {"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
            {"h264.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
            {"mpeg2.mpg", {"-c:v", "mpeg2video", "-r", "25", "-f", "vob"}},
            {"vp8.webm", {"-c:v", "libvpx"}},
            {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
            {"mpeg4.mov", {"-c:v", "mpeg4"}},
        };
        QStringList sources;
        // One clip that ffmpeg cannot make ends the building, since the benchmarks are meant for
        // the full mixture.
        for (const auto &clip : clips) {
            const QString file = kinds + QLatin1Char('/') + QString::fromLatin1(clip.name);
            if (!testsupport::makeClip(file, words(clip.codec), QStringLiteral("320x240"), QStringLiteral("25"), 50))
                return c;
            sources << file;
        }
        const QString picture = kinds + QStringLiteral("/cover.jpg");
        const QString song = kinds + QStringLiteral("/song.mp3");
        if (!testsupport::makeClip(picture, {}, QStringLiteral("320x240"), QStringLiteral("1"), 1)
            || !testsupport::runFfmpeg(words({"-f", "lavfi", "-i", "sine=duration=5", "-c:a", "libmp3lame"}), song))
            return c;
        sources << picture << song;
        const QString text = kinds + QStringLiteral("/release.nfo");
        testsupport::writeBytes(text, QByteArray("\x1b[1;33m  Release notes  \x1b[0m\r\n").repeated(100));
        sources << text;

        for (int folder = 0; folder < kFolders; ++folder) {
            const QString dir = c.root.filePath(QStringLiteral("collection/Folder %1").arg(folder, 2, 10, QLatin1Char('0')));
            QDir().mkpath(dir);
            for (int copy = 0; copy < kCopiesPerFolder; ++copy) {
                // There are 13 sources: ten clips, the picture, the song and the text. Starting
                // one further in each folder, the 26 copies take every source twice: folder 5,
                // copy 8 gives 13 % 13 = 0, so xvid.avi is copied as "08 xvid.avi".
                const QString source = sources[(folder + copy) % sources.size()];
                const QString target = dir + QStringLiteral("/%1 %2").arg(copy, 2, 10, QLatin1Char('0'))
                                       .arg(QFileInfo(source).fileName());
                // With 20 folders this holds for folders 0 and 10. The file begins with the bytes
                // of xvid.avi, whatever source the rotation chose, so .avi is appended: folder 10
                // gets "00 cover.jpg.avi". Its size lies beyond the signed 32-bit range, yet the
                // sparse file takes little disk space.
                if (copy == 0 && folder % 10 == 0)
                    testsupport::makeSparseFile(target + QStringLiteral(".avi"), testsupport::readBytes(sources[0]),
                                             3221225472LL);
                else
                    QFile::copy(source, target);
            }
        }
        scan::listFiles(scan::nativePath(c.root.filePath(QStringLiteral("collection"))), c.files);
        // The single copies are not checked, so the count of listed files decides: 520 are
        // expected and at least 500 are required.
        c.ready = c.files.size() >= 500;
        return c;
    }();
    return made;
}

// The rate counter multiplies files by the iterations and divides by the elapsed time; kInvert
// turns that into seconds per file. With 520 files and 0.26 s per iteration, per_file is 0.5 ms.
// This holds only if every iteration goes through the whole collection.
void reportPerFile(benchmark::State &state, std::size_t files)
{
    state.counters["files"] = static_cast<double>(files);
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_ClipList(benchmark::State &state)
{
    Collection &c = collection();
    if (!c.ready) {
        state.SkipWithError("could not make the collection");
        return;
    }
    // Shared by all iterations, so making it is not timed, unlike the list, which is made inside
    // the loop.
    video::VideoProperties info;
    for (auto _ : state) {
        // A fresh list each time keeps the rows of one iteration from piling up in the next.
        core::RowListModel list(core::RowListModel::videoColumns(), false);
        // The benchmark's argument, 1 or 8, goes in as the number of jobs.
        video::addClips(scan::nativePath(c.root.filePath(QStringLiteral("collection"))), list, info, nullptr,
                        static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(list.size());
    }
    reportPerFile(state, c.files.size());
}
// One clip after the other, and on the default eight threads.
BENCHMARK(BM_ClipList)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// mediainfo walks a folder by itself: one process for the whole collection.
void BM_Mediainfo(benchmark::State &state)
{
    Collection &c = collection();
    // A tool that is not on the PATH skips this benchmark and leaves the others to run.
    // SkipWithError does not leave the function, hence the return.
    if (!c.ready || QStandardPaths::findExecutable(QStringLiteral("mediainfo")).isEmpty()) {
        state.SkipWithError("mediainfo or the collection missing");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        // No shell is involved, so the template's percent signs and semicolon need no quoting. The
        // doubled backslash hands mediainfo a backslash and an n, not a line break.
        process.start(QStringLiteral("mediainfo"),
                      {QStringLiteral("--Inform=Video;%Width%x%Height% %Duration/String3% %CodecID%\\n"),
                       c.root.filePath(QStringLiteral("collection"))});
        // -1 waits without limit; the default would give up after 30 seconds and cut the
        // measurement short.
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput().size());
    }
    reportPerFile(state, c.files.size());
}
// The work is done in a child process, so this process's own CPU time would miss it; wall time
// counts it. The fixed iteration count bounds the run.
BENCHMARK(BM_Mediainfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ffprobe takes one file per run.
void BM_Ffprobe(benchmark::State &state)
{
    Collection &c = collection();
    if (!c.ready || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
        state.SkipWithError("ffprobe or the collection missing");
        return;
    }
    for (auto _ : state) {
        // The files go one after the other, so the cost of starting a process is part of every
        // file's time.
        for (const scan::Path &file : c.files) {
            QProcess process;
            process.start(QStringLiteral("ffprobe"),
                          {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-select_streams"),
                           QStringLiteral("v"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=width,height,duration,codec_tag_string"), QStringLiteral("-of"),
                           QStringLiteral("csv"), scan::pathText(file)});
            process.waitForFinished(-1);
            benchmark::DoNotOptimize(process.readAllStandardOutput().size());
        }
    }
    reportPerFile(state, c.files.size());
}
// One iteration already starts a process for each file, about 520 in all.
BENCHMARK(BM_Ffprobe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Made before the benchmarks run, as they use Qt classes such as QProcess. The collection is a
    // static, so its folder is removed only after main has returned.
    QCoreApplication app(argc, argv);
    core::setUpApplication();
    // Takes the --benchmark options out of argv, so it must come before the run for a filter to
    // apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
