#!/usr/bin/env python3
"""Makes the real audio files of the reader tests and benchmarks with Debian's encoders.

make_real_files.py OUTDIR: MP3 by lame (CBR and VBR, MPEG 1, 2 and 2.5, mono and stereo) with
ID3v2.2/2.3/2.4 tags in every encoding (mutagen; 2.2 written by hand, mutagen writes 2.3 and 2.4 only),
ID3v1.0/1.1 by lame and Lyrics3 blocks added by hand; WMA by ffmpeg's wmav2; Ogg Vorbis by oggenc.

make_real_files.py OUTDIR --old-writers: only the MP3 files whose tags old and buggy writers left
(mutagen writes none of these faults, so its tags are rewritten the way those writers did it): 2.4
frame sizes as plain numbers, unsynchronisation (of the whole 2.3 tag, of 2.4 frames), zlib-compressed
frames in 2.3 and 2.4.
"""

import base64
import math
import os
import struct
import subprocess
import sys
import wave
import zlib

from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK, TYER

SECONDS = 3


def sine_wav(path, rate, channels):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(rate * SECONDS):
            left = int(12000 * math.sin(2 * math.pi * 440 * i / rate))
            right = int(9000 * math.sin(2 * math.pi * 660 * i / rate))
            frames += struct.pack("<h", left)
            if channels == 2:
                frames += struct.pack("<h", right)
        w.writeframes(bytes(frames))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def lame(out, src, *args):
    run("lame", "--quiet", *args, src, out)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v2_header(version, body_size):
    return b"ID3" + bytes([version, 0, 0]) + synchsafe(body_size)


def cp1251(text):
    # Old Russian taggers wrote the code page under the Latin-1 mark: mutagen gets the bytes as Latin-1.
    return text.encode("cp1251").decode("latin-1")


TEXTS = {
    "title": "Группа крови",
    "artist": "Кино",
    "album": "Группа крови (LP)",
    "comment": "Country: Russia",
    "year": "1988",
    "track": "3/12",
}


def tag_mp3(path, version, encoding):
    tag = ID3()
    t = TEXTS
    conv = cp1251 if encoding == 0 else (lambda s: s)
    tag.add(TIT2(encoding=encoding, text=conv(t["title"])))
    tag.add(TPE1(encoding=encoding, text=conv(t["artist"])))
    tag.add(TALB(encoding=encoding, text=conv(t["album"])))
    tag.add(TRCK(encoding=encoding, text=t["track"]))
    tag.add(COMM(encoding=encoding, lang="rus", desc="", text=conv(t["comment"])))
    if version == 3:
        tag.add(TYER(encoding=encoding, text=t["year"]))
        tag.add(TCON(encoding=encoding, text="(17)Rock"))
    else:
        tag.add(TDRC(encoding=encoding, text=t["year"] + "-01-05"))
        tag.add(TCON(encoding=encoding, text=["Rock", "Pop"]))
    tag.save(path, v2_version=version, v1=0, padding=lambda info: 512)


def v22_frame(frame_id, data):
    return frame_id + len(data).to_bytes(3, "big") + data


def utf16(text):
    return b"\x01" + "\ufeff".encode("utf-16-le") + text.encode("utf-16-le") + b"\0\0"


def tag_v22(path):
    t = TEXTS
    frames = (v22_frame(b"TT2", utf16(t["title"])) + v22_frame(b"TP1", b"\0" + t["artist"].encode("cp1251"))
              + v22_frame(b"TAL", utf16(t["album"])) + v22_frame(b"TRK", b"\0" + t["track"].encode())
              + v22_frame(b"TYE", b"\0" + t["year"].encode()) + v22_frame(b"TCO", b"\0(17)Rock")
              + v22_frame(b"COM", b"\0rus\0" + t["comment"].encode()))
    with open(path, "rb") as f:
        audio = f.read()
    with open(path, "wb") as f:
        f.write(id3v2_header(2, len(frames) + 300) + frames + bytes(300) + audio)


def tag_itunes(path):
    tag = ID3()
    tag.add(TIT2(encoding=1, text="iTunes"))
    tag.add(COMM(encoding=1, lang="eng", desc="", text="Country: UK\r\nCity: London"))
    tag.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 00000A2C 0000098F 00004C1A"))
    tag.add(COMM(encoding=0, lang="eng", desc="iTunSMPB", text=" 00000000 00000210 000007E8"))
    tag.add(TCON(encoding=1, text="Pop"))
    tag.save(path, v2_version=3, v1=0)


def double_tag(path):
    with open(path, "rb") as f:
        audio = f.read()
    body1 = b"TIT2" + struct.pack(">I", 6) + b"\0\0" + b"\0First"
    body2 = b"TIT2" + struct.pack(">I", 7) + b"\0\0" + b"\0Second"
    with open(path, "wb") as f:
        f.write(id3v2_header(3, len(body1) + 40) + body1 + bytes(40))
        f.write(id3v2_header(3, len(body2) + 2000) + body2 + bytes(2000))
        f.write(audio)


def lyrics3(fields):
    block = b"LYRICSBEGIN"
    for field_id, body in fields:
        block += field_id + b"%05d" % len(body) + body
    return block + b"%06d" % len(block) + b"LYRICS200"


def add_lyrics(path, has_id3v1):
    with open(path, "rb") as f:
        data = f.read()
    block = lyrics3([
        (b"IND", b"11"),
        (b"EAR", "Очень длинное имя исполнителя для Lyrics3".encode("cp1251")),
        (b"INF", b"Lyrics3 info"),
        (b"LYR", b"First line\rSecond line\rThird line"),
        (b"AUT", b"  Author  "),
    ])
    if has_id3v1:
        data = data[:-128] + block + data[-128:]
    else:
        data += block
    with open(path, "wb") as f:
        f.write(data)


def id3v23_frame(frame_id, data):
    return frame_id + struct.pack(">I", len(data)) + b"\0\0" + data


def cover_first(path):
    # Cover art as the first frame, far longer than the first read of a file, the texts after it,
    # and a Lyrics3 block that does not fit the last read of it either.
    with open(path, "rb") as f:
        audio = f.read()
    picture = b"\0image/jpeg\0\x03\0" + b"\xff\xd8" + os.urandom(120000)
    frames = (id3v23_frame(b"APIC", picture) + id3v23_frame(b"TCON", b"\0Rock")
              + id3v23_frame(b"COMM", b"\0rus\0Country: Russia") + id3v23_frame(b"TYER", b"\0" + b"1988"))
    lyrics = lyrics3([(b"IND", b"10"), (b"LYR", b"La la la\r" * 800), (b"EAR", b"Kino")])
    with open(path, "wb") as f:
        f.write(id3v2_header(3, len(frames) + 1024) + frames + bytes(1024) + audio[:-128] + lyrics + audio[-128:])


def prepend_id3(path, size):
    with open(path, "rb") as f:
        data = f.read()
    body = b"TIT2" + struct.pack(">I", 8) + b"\0\0" + b"\0Tagged!"
    with open(path, "wb") as f:
        f.write(id3v2_header(3, size - 10) + body + bytes(size - 10 - len(body)) + data)


def split_tag(path):
    """The tag of a file: its header fields, its frames (id, flags, data) and the audio after it."""
    with open(path, "rb") as f:
        data = f.read()
    version, flags = data[3], data[5]
    size = sum(b << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
    body, audio = data[10:10 + size], data[10 + size:]
    frames = []
    at = 0
    while at + 10 <= len(body) and body[at] != 0:
        raw = body[at + 4:at + 8]
        length = sum(b << (7 * (3 - i)) for i, b in enumerate(raw)) if version == 4 else struct.unpack(">I", raw)[0]
        frames.append((body[at:at + 4], body[at + 8:at + 10], body[at + 10:at + 10 + length]))
        at += 10 + length
    # Cover art first, as many taggers put it, so that every text comes after it.
    frames.sort(key=lambda frame: frame[0] != b"APIC")
    return version, flags, frames, audio


def frame_bytes(version, frame_id, flags, data, plain_size=False):
    size = struct.pack(">I", len(data)) if version == 3 or plain_size else synchsafe(len(data))
    return frame_id + size + flags + data


def write_tag(path, version, flags, body, audio, padding=512):
    with open(path, "wb") as f:
        f.write(b"ID3" + bytes([version, 0, flags]) + synchsafe(len(body) + padding) + body + bytes(padding) + audio)


def unsynchronise(data):
    """A zero byte after every FF that is followed by 111xxxxx, by a zero byte or by nothing."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def old_writer_tag(path, version):
    """Cover art first (bytes that need unsynchronisation), then the texts in UTF-16, whose byte
    order mark FF FE needs it too."""
    tag = ID3()
    cover = bytes([0xFF, 0xD8, 0xFF, 0xE0]) + (bytes([0xFF, 0xE1, 0x00, 0xFF, 0x00]) + os.urandom(59)) * 40
    tag.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover))
    tag.add(TIT2(encoding=1, text=TEXTS["title"]))
    tag.add(TPE1(encoding=1, text=TEXTS["artist"]))
    tag.add(TCON(encoding=1, text="Rock"))
    tag.add(COMM(encoding=1, lang="rus", desc="", text=TEXTS["comment"]))
    tag.add((TYER if version == 3 else TDRC)(encoding=1, text=TEXTS["year"]))
    tag.save(path, v2_version=version, v1=0, padding=lambda info: 512)


def old_writers(p, wav):
    # A 2.3 tag under a 2.4 header: the well-known writer's plain frame sizes.
    name = p("tag_v24_plain_sizes.mp3")
    lame(name, wav, "-b", "128")
    old_writer_tag(name, 3)
    _, _, frames, audio = split_tag(name)
    write_tag(name, 4, 0, b"".join(frame_bytes(4, i, f, d, plain_size=True) for i, f, d in frames), audio)

    # Before 2.4 the whole tag after its header is unsynchronised.
    name = p("tag_v23_unsync.mp3")
    lame(name, wav, "-b", "128")
    old_writer_tag(name, 3)
    _, _, frames, audio = split_tag(name)
    write_tag(name, 3, 0x80, unsynchronise(b"".join(frame_bytes(3, i, f, d) for i, f, d in frames)), audio)

    # In 2.4 each frame's data, with the frame's flag and the tag's.
    name = p("tag_v24_unsync.mp3")
    lame(name, wav, "-b", "128")
    old_writer_tag(name, 4)
    _, _, frames, audio = split_tag(name)
    body = b"".join(frame_bytes(4, i, bytes([f[0], f[1] | 0x02]), unsynchronise(d)) for i, f, d in frames)
    write_tag(name, 4, 0x80, body, audio)

    # Compressed text frames: in 2.3 after the decoded size, in 2.4 after the data length.
    for version in (3, 4):
        name = p("tag_v2%d_compressed.mp3" % version)
        lame(name, wav, "-b", "128")
        old_writer_tag(name, version)
        _, _, frames, audio = split_tag(name)
        body = b""
        for frame_id, flags, data in frames:
            if frame_id.startswith(b"T") or frame_id == b"COMM":
                if version == 3:
                    flags, data = bytes([flags[0], 0x80]), struct.pack(">I", len(data)) + zlib.compress(data)
                else:
                    flags, data = bytes([flags[0], 0x09]), synchsafe(len(data)) + zlib.compress(data)
            body += frame_bytes(version, frame_id, flags, data)
        write_tag(name, version, 0, body, audio)


def main(out, only_old_writers=False):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    sine_wav(p("stereo.wav"), 44100, 2)
    sine_wav(p("mono.wav"), 44100, 1)
    st, mo = p("stereo.wav"), p("mono.wav")
    old_writers(p, mo)
    if only_old_writers:
        os.remove(st)
        os.remove(mo)
        return

    # MPEG 1, 2 and 2.5, constant and variable bitrate, mono and stereo.
    lame(p("mp1_cbr128_stereo.mp3"), st, "-b", "128", "-m", "s")
    lame(p("mp1_cbr320_joint.mp3"), st, "-b", "320", "-m", "j")
    lame(p("mp1_cbr96_mono.mp3"), mo, "-b", "96", "-m", "m")
    lame(p("mp2_cbr64_stereo.mp3"), st, "--resample", "22.05", "-b", "64", "-m", "s")
    lame(p("mp2_cbr32_mono.mp3"), mo, "--resample", "16", "-b", "32", "-m", "m")
    lame(p("mp25_cbr32_stereo.mp3"), st, "--resample", "11.025", "-b", "32", "-m", "s")
    lame(p("mp25_cbr16_mono.mp3"), mo, "--resample", "8", "-b", "16", "-m", "m")
    lame(p("mp1_vbr_stereo.mp3"), st, "-V", "2", "-m", "j")
    lame(p("mp1_vbr_mono.mp3"), mo, "-V", "4", "-m", "m")
    lame(p("mp2_vbr_stereo.mp3"), st, "--resample", "22.05", "-V", "5", "-m", "s")
    lame(p("mp25_vbr_mono.mp3"), mo, "--resample", "8", "-V", "6", "-m", "m")

    # ID3v2 in every version and encoding.
    for name, version, encoding in [("tag_v23_cp1251", 3, 0), ("tag_v23_utf16", 3, 1), ("tag_v24_cp1251", 4, 0),
                                    ("tag_v24_utf16", 4, 1), ("tag_v24_utf16be", 4, 2), ("tag_v24_utf8", 4, 3)]:
        lame(p(name + ".mp3"), st, "-V", "4")
        tag_mp3(p(name + ".mp3"), version, encoding)
    lame(p("tag_v22.mp3"), st, "-b", "160")
    tag_v22(p("tag_v22.mp3"))
    lame(p("tag_itunes.mp3"), st, "-b", "192")
    tag_itunes(p("tag_itunes.mp3"))
    lame(p("tag_double.mp3"), st, "-V", "3")
    double_tag(p("tag_double.mp3"))

    # ID3v1.0 and 1.1 written by lame; Lyrics3 blocks added in front of the tag or at the end.
    lame(p("id3v1_10.mp3"), st, "-b", "128", "--id3v1-only", "--tt", "Title v1.0", "--ta", "Artist",
         "--tl", "Album", "--ty", "1999", "--tc", "A comment of exactly thirty c", "--tg", "Rock")
    lame(p("id3v1_11_lyrics.mp3"), st, "-b", "128", "--id3v1-only", "--tt", "Title v1.1", "--ta", "Artist",
         "--tl", "Album", "--ty", "2000", "--tc", "Comment", "--tn", "5", "--tg", "Pop")
    add_lyrics(p("id3v1_11_lyrics.mp3"), True)
    lame(p("lyrics_only.mp3"), st, "-b", "128", "-t")
    add_lyrics(p("lyrics_only.mp3"), False)
    lame(p("cover_first.mp3"), st, "-b", "128", "--id3v1-only", "--tt", "Cover first", "--tg", "Rock")
    cover_first(p("cover_first.mp3"))

    # WMA by ffmpeg; names outside ffmpeg's own table go through as they are.
    def wma(name, *args):
        run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", st, "-c:a", "wmav2", *args,
            "-metadata", "title=Звезда по имени Солнце", "-metadata", "artist=Кино", "-metadata", "album=Звезда",
            "-metadata", "genre=Rock", "-metadata", "WM/Year=1989", "-metadata", "WM/Track=4",
            "-metadata", "WM/Description=Country: Russia", p(name))
    wma("wma_128_stereo.wma", "-b:a", "128k")
    wma("wma_32_mono.wma", "-ac", "1", "-ar", "22050", "-b:a", "32k")
    wma("wma_320_stereo.wma", "-b:a", "320k")

    # Ogg Vorbis by oggenc.
    def ogg(name, *args):
        run("oggenc", "-Q", *args, "-t", "Пачка сигарет", "-a", "Кино", "-l", "Звезда по имени Солнце",
            "-N", "3/12", "-G", "Rock", "-d", "1989", "-c", "COMMENT=Country: Russia", "-o", p(name))
    ogg("ogg_b128_stereo.ogg", "-b", "128", st)
    ogg("ogg_q2_mono22.ogg", "-q", "2", "--resample", "22050", mo)
    run("oggenc", "-Q", "-q", "4", "-c", "PERFORMER=Исполнитель", "-c", "DESCRIPTION=Описание",
        "-c", "TITLE=\U0001F3B5 Note", "-o", p("ogg_fallbacks.ogg"), st)
    run("oggenc", "-Q", "-b", "128", "-o", p("ogg_id3.ogg"), st)
    prepend_id3(p("ogg_id3.ogg"), 1000)

    # Texts longer than the readers' caps (ID3v2's 500 bytes, ID3v2's and WMA's UTF-16 units), each
    # cut inside a character.
    lame(p("long_utf8.mp3"), mo, "-b", "128")
    tag = ID3()
    tag.add(TIT2(encoding=3, text="Привет" * 50))
    tag.add(COMM(encoding=3, lang="rus", desc="", text="Country: Россия " + "ж" * 300))
    tag.save(p("long_utf8.mp3"), v2_version=4, v1=0)
    lame(p("long_utf16.mp3"), mo, "-b", "128")
    tag = ID3()
    tag.add(TIT2(encoding=1, text="a" + "\U0001F600" * 200))
    tag.save(p("long_utf16.mp3"), v2_version=3, v1=0)
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", mo, "-c:a", "wmav2", "-b:a", "64k",
        "-metadata", "title=a" + "\U0001F600" * 200, p("long_utf16.wma"))

    # Cover art in the comment header (about 70 KB of base64), so that the packet runs over several
    # pages and the comments after it lie in later pages.
    picture = base64.b64encode(os.urandom(52000)).decode()
    run("oggenc", "-Q", "-b", "96", "-c", "METADATA_BLOCK_PICTURE=" + picture, "-G", "Rock", "-d", "1989",
        "-a", "Kino", "-t", "Пачка сигарет", "-o", p("ogg_big_picture.ogg"), mo)

    os.remove(st)
    os.remove(mo)


if __name__ == "__main__":
    main(sys.argv[1], "--old-writers" in sys.argv[2:])
