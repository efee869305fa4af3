#!/usr/bin/env python3
"""The real files of the newer formats' reader tests, and what mutagen reads of any such file.

make_more_files.py make OUTDIR: FLAC by flac (16 and 24 bits, a picture and padding, an ID3v2 tag
put in front by hand), M4A by ffmpeg (AAC and ALAC, moov before and after mdat) tagged by
AtomicParsley, Opus by opusenc (mono and stereo, a picture that spreads the tags over pages),
WavPack by wavpack (lossless and hybrid lossy, APEv2 tags, an ID3v1 tag after them).

make_more_files.py facts OUT FILE...: one JSON object a line per file: file, ok, length (seconds),
sample_rate, channels, genre, date, comment (as mutagen reads them; several values joined with
" / "; the length of a fragmented M4A as ffprobe reads it, as mutagen reads no fragments), for
M4A the codec (mutagen's "mp4a.40.2", "alac"), and audio_bytes: the audio's bytes as the rows' bitrate counts them, worked out here from
the file's own layout: the file less its tags and metadata (FLAC: the bytes after the last
metadata block; M4A: the mdat payloads; Opus: the pages after the two header packets; WavPack and
Monkey's Audio: less the APEv2 and ID3v1 tags and, for Monkey's Audio, the descriptor, header,
seek table and WAV header; DSF: sample count x channels / 8).
"""

import json
import math
import os
import struct
import subprocess
import sys
import wave

import mutagen
from mutagen.dsf import DSF
from mutagen.flac import FLAC
from mutagen.monkeysaudio import MonkeysAudio
from mutagen.mp4 import MP4
from mutagen.oggopus import OggOpus
from mutagen.wavpack import WavPack

TAGS = {"genre": "Русский рок", "date": "1988", "comment": "Country: Russia"}


def tone_wav(path, rate, channels, seconds, width=2):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        scale = (1 << (8 * width - 1)) - 1
        frames = bytearray()
        for i in range(int(rate * seconds)):
            for c in range(channels):
                value = int(0.4 * scale * math.sin(2 * math.pi * (440 + 220 * c) * i / rate))
                frames += value.to_bytes(width, "little", signed=True)
        w.writeframes(bytes(frames))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def picture(path, size):
    with open(path, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + os.urandom(size))


def prepend_id3v2(path):
    with open(path, "rb") as f:
        data = f.read()
    body = b"TIT2" + struct.pack(">I", 6) + b"\0\0" + b"\0Front"
    size = len(body) + 500
    header = b"ID3\x03\0\0" + bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    with open(path, "wb") as f:
        f.write(header + body + bytes(500) + data)


def append_id3v1(path):
    tag = b"TAG" + b"Title".ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + b"Album".ljust(30, b"\0")
    tag += b"1999" + b"v1 comment".ljust(30, b"\0") + b"\x11"
    with open(path, "ab") as f:
        f.write(tag)


def make(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    work = p(".work")
    os.makedirs(work, exist_ok=True)
    w = lambda name: os.path.join(work, name)
    tone_wav(w("stereo.wav"), 44100, 2, 3)
    tone_wav(w("mono48.wav"), 48000, 1, 2)
    tone_wav(w("hires.wav"), 96000, 2, 2, width=3)
    picture(w("cover.jpg"), 60000)
    vorbis = ["GENRE=" + TAGS["genre"], "DATE=" + TAGS["date"], "COMMENT=" + TAGS["comment"]]

    def flac(name, source, *args):
        run("flac", "--silent", "-f", *args, *("--tag=" + t for t in vorbis), "-o", p(name), source)

    flac("flac_16_stereo.flac", w("stereo.wav"))
    flac("flac_24_hires.flac", w("hires.wav"), "-8")
    flac("flac_picture_padding.flac", w("mono48.wav"), "--picture=3|image/jpeg||300x300x24|" + w("cover.jpg"), "--padding=65536")
    flac("flac_id3v2_front.flac", w("stereo.wav"))
    prepend_id3v2(p("flac_id3v2_front.flac"))
    run("flac", "--silent", "-f", "--tag=DESCRIPTION=Country: UK", "-o", p("flac_description.flac"), w("mono48.wav"))

    # AtomicParsley rewrites the file with moov in front; tagged by ffmpeg, moov stays after mdat.
    def m4a(name, source, codec, *args, genre=TAGS["genre"], tagger="AtomicParsley", muxer="ipod"):
        tags = []
        if tagger == "ffmpeg":
            tags = ["-metadata", "genre=" + genre, "-metadata", "date=" + TAGS["date"],
                    "-metadata", "comment=" + TAGS["comment"]]
        run("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-c:a", codec, *args, *tags,
            "-f", muxer, p(name))
        if tagger == "AtomicParsley":
            run("AtomicParsley", p(name), "--genre", genre, "--year", TAGS["date"], "--comment", TAGS["comment"],
                "--overWrite")

    m4a("m4a_aac_end.m4a", w("stereo.wav"), "aac", "-b:a", "160k", tagger="ffmpeg")
    m4a("m4a_aac_mono.m4a", w("mono48.wav"), "aac", "-b:a", "64k", genre="Rock")
    m4a("m4a_alac_end.m4a", w("stereo.wav"), "alac", tagger="ffmpeg")
    m4a("m4a_alac_hires.m4a", w("hires.wav"), "alac")
    # Fragmented as streaming tools write them: every sample in fragments after an empty moov,
    # or the first ones in moov and the rest in fragments of half a second; MP3 in an mp4a entry.
    m4a("m4a_aac_fragmented.m4a", w("stereo.wav"), "aac", "-b:a", "128k", "-movflags", "frag_keyframe+empty_moov",
        tagger="ffmpeg")
    m4a("m4a_aac_fragments.m4a", w("stereo.wav"), "aac", "-b:a", "96k", "-frag_duration", "500000", tagger="ffmpeg")
    m4a("m4a_mp3.m4a", w("stereo.wav"), "libmp3lame", "-b:a", "128k", tagger="ffmpeg", muxer="mp4")  # ipod takes AAC and ALAC only

    def opus(name, source, *args):
        comments = []
        for t in vorbis:
            comments += ["--comment", t]
        run("opusenc", "--quiet", *args, *comments, source, p(name))

    opus("opus_96_stereo.opus", w("stereo.wav"), "--bitrate", "96")
    opus("opus_32_mono.opus", w("mono48.wav"), "--bitrate", "32")
    opus("opus_picture.opus", w("stereo.wav"), "--bitrate", "64", "--picture", "3|image/jpeg||300x300x24|" + w("cover.jpg"))

    def wavpack(name, source, *args):
        tags = []
        for key, value in (("Genre", TAGS["genre"]), ("Year", TAGS["date"]), ("Comment", TAGS["comment"])):
            tags += ["-w", key + "=" + value]
        run("wavpack", "-q", "-y", *args, *tags, source, "-o", p(name))

    wavpack("wv_16_stereo.wv", w("stereo.wav"))
    wavpack("wv_hybrid_mono.wv", w("mono48.wav"), "-b320")
    wavpack("wv_24_hires.wv", w("hires.wav"), "-hh")
    wavpack("wv_id3v1.wv", w("stereo.wav"))
    append_id3v1(p("wv_id3v1.wv"))

    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)


def joined(values):
    return " / ".join(str(v) for v in values if str(v))


def ape_tag_bytes(data):
    """Bytes of an APEv2 tag (with its header) and an ID3v1 tag at the end of `data`."""
    end = len(data)
    trailing = 0
    if end >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
        trailing += 128
    if end >= 32 and data[end - 32:end - 24] == b"APETAGEX":
        size, _, flags = struct.unpack("<III", data[end - 20:end - 8])
        trailing += size + (32 if flags & 0x80000000 else 0)
    return trailing


def flac_audio_bytes(data):
    start = 0
    if data[:3] == b"ID3":
        s = data[6:10]
        start = 10 + (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3])
    assert data[start:start + 4] == b"fLaC"
    at = start + 4
    while True:
        last, length = data[at] & 0x80, int.from_bytes(data[at + 1:at + 4], "big")
        at += 4 + length
        if last:
            break
    return len(data) - at - ape_tag_bytes(data)


def mp4_audio_bytes(data):
    total, at = 0, 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        elif size == 0:
            size = len(data) - at
        if kind == b"mdat":
            total += size - header
        at += size
    return total


def opus_audio_bytes(data):
    at, packets = 0, 0
    while packets < 2:
        assert data[at:at + 4] == b"OggS"
        segments = data[at + 26]
        lacing = data[at + 27:at + 27 + segments]
        packets += sum(1 for v in lacing if v < 255)
        at += 27 + segments + sum(lacing)
    return len(data) - at


def ape_audio_bytes(data):
    assert data[:4] == b"MAC " and struct.unpack("<H", data[4:6])[0] >= 3980
    descriptor, header, seek_table, wav_header = struct.unpack("<IIII", data[8:24])
    return len(data) - descriptor - header - seek_table - wav_header - ape_tag_bytes(data)


def dsf_audio_bytes(data):
    channels = struct.unpack("<I", data[28 + 24:28 + 28])[0]
    samples = struct.unpack("<Q", data[28 + 36:28 + 44])[0]
    return samples * channels // 8


def vorbis_texts(tags):
    get = lambda key: joined(tags.get(key, [])) if tags is not None else ""
    return {"genre": get("genre"), "date": get("date"), "comment": get("comment") or get("description")}


def mp4_texts(tags):
    get = lambda key: joined(tags.get(key, [])) if tags is not None else ""
    return {"genre": get("\xa9gen"), "date": get("\xa9day"), "comment": get("\xa9cmt")}


def ape_texts(tags):
    get = lambda key: joined(list(tags[key])) if tags is not None and key in tags else ""
    return {"genre": get("Genre"), "date": get("Year"), "comment": get("Comment")}


def id3_texts(tags):
    out = {"genre": "", "date": "", "comment": ""}
    if tags is None:
        return out
    if "TCON" in tags:
        out["genre"] = joined(tags["TCON"].text)
    if "TYER" in tags:
        out["date"] = joined(tags["TYER"].text)
    elif "TDRC" in tags:
        out["date"] = str(tags["TDRC"].text[0])[:4]
    for frame in tags.getall("COMM"):
        if frame.desc == "":
            out["comment"] = joined(frame.text)
    return out


KINDS = {
    ".flac": (FLAC, vorbis_texts, flac_audio_bytes),
    ".m4a": (MP4, mp4_texts, mp4_audio_bytes),
    ".opus": (OggOpus, vorbis_texts, opus_audio_bytes),
    ".wv": (WavPack, ape_texts, lambda data: len(data) - ape_tag_bytes(data)),
    ".ape": (MonkeysAudio, ape_texts, ape_audio_bytes),
    ".dsf": (DSF, id3_texts, dsf_audio_bytes),
}


def mp4_top_boxes(data):
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        elif size == 0:
            size = len(data) - at
        yield kind
        at += size


def ffprobe_length(path):
    """The audio stream's length as ffprobe reads it, fragments included (mutagen reads moov only)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=duration_ts,time_base", "-of", "default=noprint_wrappers=1", path],
                         check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    units, scale = values["time_base"].split("/")
    return int(values["duration_ts"]) * int(units) / int(scale)


def describe(path):
    kind, texts, audio_bytes = KINDS[os.path.splitext(path)[1].lower()]
    try:
        f = kind(path)
    except mutagen.MutagenError as e:
        return {"ok": False, "error": str(e)}
    with open(path, "rb") as stream:
        data = stream.read()
    length = f.info.length
    extra = {}
    if kind is MP4:
        if b"moof" in mp4_top_boxes(data):
            length = ffprobe_length(path)
        extra["codec"] = f.info.codec
    return {"ok": True, "length": length, "sample_rate": getattr(f.info, "sample_rate", None), "channels": int(f.info.channels),
            "audio_bytes": audio_bytes(data), **texts(f.tags), **extra}


def facts(out, paths):
    with open(out, "w", encoding="utf-8") as lines:
        for path in paths:
            lines.write(json.dumps({"file": path, **describe(path)}, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        facts(sys.argv[2], sys.argv[3:])
