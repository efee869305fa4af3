// Files per second of each reader over a few thousand real files (copies of the files the
// reader tests make with lame, ffmpeg and oggenc, and of the small lossless files of
// make_lossless_files.py), read the way the folder probe reads them.

#include "audio/DsfFile.h"
#include "audio/MonkeysAudioFile.h"
#include "audio/MpegAudioStream.h"
#include "audio/OggVorbisFile.h"
#include "audio/WavPackFile.h"
#include "audio/WmaFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Measures how fast the audio readers get through a folder of generated files. The first benchmark
// to run builds the shared Collection, which makes sample files with two scripts and copies them
// up to a fixed number per extension. Each benchmark then hands readAll an extension and a small
// function that loads one file and returns a number taken from the result. The copies are shared
// by all benchmarks and deleted when the program exits normally.
constexpr int kCopiesPerFormat = 3000;

class Collection {
public:
    Collection()
    {
        // The random suffix keeps runs apart, which matters because the destructor deletes the
        // whole folder.
        std::random_device random;
        root_ = fs::temp_directory_path() / ("quelmoro-bench-" + std::to_string(random()));
        fs::create_directories(root_ / "made");
        for (const char *script : {"make_real_files.py", "make_lossless_files.py"}) {
            const std::string command = std::string(QUELMORO_PYTHON3) + " '" QUELMORO_SOURCE_DIR "/tests/audio/"
                                        + script + "' '" + (root_ / "made").string() + "'";
            // Leaving early keeps files_ empty, so readAll reports an error instead of timing
            // nothing. The object still counts as constructed, so its destructor removes the
            // folder.
            if (std::system(command.c_str()) != 0)
                return;
        }
        std::map<std::string, std::vector<fs::path>> made;
        for (const auto &entry : fs::directory_iterator(root_ / "made"))
            made[entry.path().extension().string()].push_back(entry.path());
        for (auto &[extension, sources] : made) {
            // Directory iteration has no fixed order; sorting makes the same sources supply the
            // same copy numbers in each run.
            std::sort(sources.begin(), sources.end());
            for (int i = 0; i < kCopiesPerFormat; ++i) {
                const fs::path copy = root_ / ("file" + std::to_string(i) + extension);
                // Takes the sources in turn. With 7 sources, copies 0, 7 and 14 come from the
                // first one, and 3000 = 7 * 428 + 4 means the first four get 429 copies and the
                // others 428.
                fs::copy_file(sources[i % sources.size()], copy);
                files_[extension].push_back(copy);
            }
        }
    }
    ~Collection() { fs::remove_all(root_); }

    // An extension with no files gets an empty list through operator[], which is why this method
    // is not const. The reference stays valid when other extensions are added, since std::map does
    // not move its elements.
    const std::vector<fs::path> &files(const std::string &extension) { return files_[extension]; }

private:
    fs::path root_;
    std::map<std::string, std::vector<fs::path>> files_;
};

Collection &collection()
{
    // Built on the first call and reused after that, so the scripts and the copying run once per
    // process.
    static Collection instance;
    return instance;
}

template <typename Read>
void readAll(benchmark::State &state, const std::string &extension, Read read)
{
    // Fetched ahead of the timed loop, so making the files is not part of the measurement.
    const auto &files = collection().files(extension);
    if (files.empty()) {
        state.SkipWithError("making the real files failed");
        return;
    }
    // Adding up a value from each read, and passing the sum to DoNotOptimize, keeps the compiler
    // from dropping the reads as unused work.
    std::int64_t sum = 0;
    for (auto _ : state)
        for (const fs::path &file : files)
            sum += read(file);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * std::int64_t(files.size()));
    // The library multiplies this counter by the iterations and divides by the elapsed time: 3000
    // files, 10 iterations and 5 seconds give 6000 files per second.
    state.counters["files_per_second"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The probe's MP3 reading: the stream reader with its two tag readers, then a second ID3v2 reader.
void BM_Mp3Probe(benchmark::State &state)
{
    readAll(state, ".mp3", [](const fs::path &file) {
        // A new reader for each file, so its construction is timed too and nothing carries over
        // from the file before.
        audio::MpegAudioStream mpeg;
        mpeg.LoadFile(file);
        audio::Id3v2Tag tag;
        tag.LoadFile(file);
        return int(mpeg.Bitrate()) + int(tag.Genre.size());
    });
}

void BM_MPEGaudio(benchmark::State &state)
{
    readAll(state, ".mp3", [](const fs::path &file) {
        audio::MpegAudioStream mpeg;
        mpeg.LoadFile(file);
        return int(mpeg.Bitrate());
    });
}

void BM_ID3v2(benchmark::State &state)
{
    readAll(state, ".mp3", [](const fs::path &file) {
        audio::Id3v2Tag tag;
        tag.LoadFile(file);
        return int(tag.TagSize);
    });
}

void BM_ID3v1(benchmark::State &state)
{
    readAll(state, ".mp3", [](const fs::path &file) {
        audio::Id3v1Tag tag;
        tag.LoadFile(file);
        return int(tag.TrailingSize());
    });
}

void BM_WMAfile(benchmark::State &state)
{
    readAll(state, ".wma", [](const fs::path &file) {
        audio::WmaFile wma;
        wma.LoadFile(file);
        return int(wma.Bitrate);
    });
}

void BM_OggVorbis(benchmark::State &state)
{
    readAll(state, ".ogg", [](const fs::path &file) {
        audio::OggVorbisFile ogg;
        ogg.LoadFile(file);
        return int(ogg.Bitrate());
    });
}

// Reader must offer LoadFile, a Bitrate() method and a Genre member with size(); the three
// lossless benchmarks differ only in this type and the extension.
template <class Reader>
void readLossless(benchmark::State &state, const std::string &extension)
{
    readAll(state, extension, [](const fs::path &file) {
        Reader reader;
        reader.LoadFile(file);
        return int(reader.Bitrate()) + int(reader.Genre.size());
    });
}

void BM_WavPackFile(benchmark::State &state) { readLossless<audio::WavPackFile>(state, ".wv"); }
void BM_MonkeysAudioFile(benchmark::State &state) { readLossless<audio::MonkeysAudioFile>(state, ".ape"); }
void BM_DsfFile(benchmark::State &state) { readLossless<audio::DsfFile>(state, ".dsf"); }

} // namespace

// UseRealTime bases the rates and the number of iterations on wall-clock time, so waiting for the
// disk counts, which CPU time would leave out.
BENCHMARK(BM_Mp3Probe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MPEGaudio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ID3v2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ID3v1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WMAfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavPackFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MonkeysAudioFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DsfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
