#!/usr/bin/env bash
# Builds the readers' libFuzzer targets with clang and runs them on a seed corpus.
#   scripts/fuzz.sh smoke          a bounded number of runs per target (the test suite's check)
#   scripts/fuzz.sh long [SECONDS] each target for SECONDS (default 300), keeping what it finds
#                                  in build-fuzz/corpus/TARGET
# A crash, a leak, a timeout or a memory blow-up fails the run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mode=${1:-smoke}
dir=build-fuzz
targets=(id3v1tag id3v2tag mpegaudiostream wmafile oggvorbisfile flacfile opusfile mp4audiofile
         apetag wavpackfile monkeysaudiofile dsffile cuesheet)

CC=clang CXX=clang++ scripts/build.sh "$dir" -DQUELMORO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Seeds: the real files of the reader tests, cut to their heads and tails so that runs stay fast.
seeds=$dir/seeds
if [[ ! -f $seeds/.done ]]; then
    rm -rf "$seeds"
    mkdir -p "$seeds/real"
    python3=/usr/bin/python3 # Debian's own, for which python3-mutagen is installed
    "$python3" tests/audio/make_real_files.py "$seeds/real"
    # FLAC, Opus and M4A (AAC and ALAC, the moov in front and at the end): short and tagged, so
    # that most are seeds whole.
    quiet=(-nostdin -loglevel error -y)
    ffmpeg "${quiet[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.3" -ac 2 "$seeds/real/sine.wav"
    tags=(-metadata genre=Rock -metadata date=1989 -metadata "comment=Country: Russia")
    flac --silent -T GENRE=Rock -T DATE=1989 -o "$seeds/real/flac_tagged.flac" "$seeds/real/sine.wav"
    flac --silent --padding=300 -o "$seeds/real/flac_padded.flac" "$seeds/real/sine.wav"
    opusenc --quiet --genre Rock --date 1989 "$seeds/real/sine.wav" "$seeds/real/opus_tagged.opus"
    ffmpeg "${quiet[@]}" -i "$seeds/real/sine.wav" -c:a aac -b:a 32k "${tags[@]}" "$seeds/real/aac_end.m4a"
    ffmpeg "${quiet[@]}" -i "$seeds/real/sine.wav" -c:a aac -b:a 32k -movflags +faststart "${tags[@]}" "$seeds/real/aac_front.m4a"
    ffmpeg "${quiet[@]}" -i "$seeds/real/sine.wav" -t 0.05 -c:a alac "${tags[@]}" -movflags +faststart "$seeds/real/alac.m4a"
    # Fragmented, as streaming tools write them: an empty moov, and moov's samples then fragments.
    ffmpeg "${quiet[@]}" -i "$seeds/real/sine.wav" -c:a aac -b:a 32k -movflags frag_keyframe+empty_moov "$seeds/real/aac_fragmented.m4a"
    ffmpeg "${quiet[@]}" -i "$seeds/real/sine.wav" -c:a aac -b:a 32k -frag_duration 100000 "$seeds/real/aac_fragments.m4a"
    rm "$seeds/real/sine.wav"
    "$python3" tests/audio/make_lossless_files.py "$seeds/real"
    # CUE sheets as rippers write them, in UTF-8 with a byte-order mark and in Windows-1251.
    printf '\xef\xbb\xbfREM GENRE "Рок"\r\nREM DATE 1988\r\nPERFORMER "Кино"\r\nFILE "CD.ape" WAVE\r\n  TRACK 01 AUDIO\r\n    REM GENRE Pop\r\n    INDEX 01 00:00:00\r\n' \
        > "$seeds/real/utf8.cue"
    printf 'REM GENRE \xd0\xee\xea\nREM DATE "1990"\nFILE "CD.flac" WAVE\n' > "$seeds/real/cp1251.cue"
    "$python3" - "$seeds" <<'PY'
import os, sys
seeds = sys.argv[1]
real = os.path.join(seeds, "real")
groups = {"mp3": ["id3v1tag", "id3v2tag", "mpegaudiostream"], "wma": ["wmafile"], "ogg": ["oggvorbisfile"],
          "flac": ["flacfile"], "opus": ["opusfile"], "m4a": ["mp4audiofile"],
          "wv": ["wavpackfile", "apetag"], "ape": ["monkeysaudiofile", "apetag"], "dsf": ["dsffile"],
          "cue": ["cuesheet"]}
for target in sum(groups.values(), []):
    os.makedirs(os.path.join(seeds, target), exist_ok=True)
for name in sorted(os.listdir(real)):
    ext = name.rsplit(".", 1)[-1]
    data = open(os.path.join(real, name), "rb").read()
    cut = data if len(data) <= 8192 else data[:7000] + data[-1000:]
    for target in groups.get(ext, []):
        open(os.path.join(seeds, target, name), "wb").write(cut)
PY
    rm -rf "$seeds/real"
    touch "$seeds/.done"
fi

options=(-dict=fuzz/audio.dict -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=0)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    binary=$dir/fuzz/fuzz_$target
    case $mode in
        smoke)
            scratch=$(mktemp -d)
            echo "== fuzz_$target: 100000 runs"
            "$binary" "${options[@]}" -runs=100000 "$scratch" "$seeds/$target" 2>"$scratch.log" \
                || { tail -50 "$scratch.log"; rm -rf "$scratch" "$scratch.log"; exit 1; }
            rm -rf "$scratch" "$scratch.log"
            ;;
        long)
            seconds=${2:-300}
            corpus=$dir/corpus/$target
            mkdir -p "$corpus"
            echo "== fuzz_$target: $seconds s"
            (cd "$dir" && "../$binary" "${options[@]/#-dict=/-dict=../}" -max_total_time="$seconds" \
                "corpus/$target" "seeds/$target")
            ;;
        *)
            echo "usage: scripts/fuzz.sh smoke | long [SECONDS]" >&2
            exit 2
            ;;
    esac
done
echo "== Fuzz targets passed"
