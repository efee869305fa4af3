#!/usr/bin/env python3
"""make_lossless_files.py OUTDIR: small WavPack, Monkey's Audio and DSF files (fuzz seeds, benchmarks).

WavPack by the wavpack tool (tagged, mono, 24-bit, a custom rate, written to a pipe, DSD); Monkey's
Audio of both header generations and DSF laid out here, tagged by mutagen (APEv2, ID3v2), some
with an ID3v1 tag after the APE tag. Each file stays under 8 KiB, so that the seed cut keeps it whole.
"""

import math
import os
import struct
import subprocess
import sys
import wave

from mutagen.apev2 import APEv2
from mutagen.dsf import DSF
from mutagen.id3 import COMM, TCON, TDRC

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def sine_wav(name, rate, channels, frames, width=2):
    with wave.open(path(name), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        data = bytearray()
        for i in range(frames):
            v = int(0.4 * math.sin(2 * math.pi * 440 * i / rate) * (2 ** (8 * width - 1) - 1))
            data += v.to_bytes(width, "little", signed=True) * channels
        w.writeframes(bytes(data))
    return path(name)


def wavpack(name, wav, *options):
    subprocess.run(["wavpack", "-q", "-y", *options, wav, "-o", path(name)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ape_tag(name, id3v1=False):
    tag = APEv2()
    tag["Genre"] = "Rock"
    tag["Year"] = "1988"
    tag["Comment"] = "Country: Russia"
    tag.save(path(name))
    if id3v1:
        with open(path(name), "ab") as f:
            f.write(b"TAG" + b"Title".ljust(124, b"\0") + bytes([17]))


def monkeys(name, version, frames=2, rate=44100, channels=2, flags=0):
    final, frame_bytes = 1000, 1500
    wav = b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate,
                                                                       rate * channels * 2, channels * 2, 16)
    wav += b"data" + struct.pack("<I", 0)
    seek = bytes(4 * frames)
    if version >= 3980:
        header = struct.pack("<HHIIIHHI", 2000, 0, 73728 * 4, final, frames, 16, channels, rate)
        descriptor = b"MAC " + struct.pack("<HHIIIIIII", version, 0, 52, len(header), len(seek), len(wav),
                                           frame_bytes, 0, 0) + bytes(16)
        head = descriptor + header + seek + wav
    else:
        head = b"MAC " + struct.pack("<HHHHIIIII", version, 2000, flags, channels, rate, len(wav), 0, frames, final)
        if flags & 16:
            head += struct.pack("<I", frames)
        head += wav + seek
    with open(path(name), "wb") as f:
        f.write(head + bytes([0x5A]) * frame_bytes)


def dsf(name, channels, samples, rate=2822400):
    blocks = (samples // 8 + 4095) // 4096
    data = bytes([0x69]) * (blocks * 4096 * channels)
    fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2 if channels == 2 else 1, channels, rate, 1, samples,
                                4096, 0)
    body = fmt + b"data" + struct.pack("<Q", 12 + len(data)) + data
    with open(path(name), "wb") as f:
        f.write(b"DSD " + struct.pack("<QQQ", 28, 28 + len(body), 0) + body)
    tags = DSF(path(name))
    tags.add_tags()
    tags.tags.add(TCON(encoding=3, text="Rock"))
    tags.tags.add(TDRC(encoding=3, text="1988"))
    tags.tags.add(COMM(encoding=3, lang="rus", desc="", text="Country: Russia"))
    tags.save()


stereo = sine_wav("stereo.wav", 44100, 2, 1500)
mono = sine_wav("mono.wav", 48000, 1, 2000)
odd = sine_wav("odd.wav", 7350, 1, 2000)
deep = sine_wav("deep.wav", 96000, 2, 800, 3)
wavpack("tagged.wv", stereo, "-w", "Genre=Rock", "-w", "Year=1988", "-w", "Comment=Country: Russia")
wavpack("mono.wv", mono, "-hh")
wavpack("custom_rate.wv", odd)
wavpack("deep.wv", deep)
with open(stereo, "rb") as src, open(path("piped.wv"), "wb") as dst:
    subprocess.run(["wavpack", "-q", "-y", "-", "-o", "-"], stdin=src, stdout=dst, stderr=subprocess.DEVNULL,
                   check=True)
ape_tag("piped.wv", id3v1=True)
for wav in (stereo, mono, odd, deep):
    os.remove(wav)

monkeys("v399.ape", 3990)
ape_tag("v399.ape")
monkeys("v398_mono.ape", 3980, channels=1, rate=48000)
monkeys("v397.ape", 3970, flags=4 | 16)
ape_tag("v397.ape", id3v1=True)
monkeys("v390.ape", 3900, flags=32)
monkeys("v380.ape", 3800)
ape_tag("v380.ape")

dsf("stereo.dsf", 2, 4096 * 8 // 2)
dsf("mono.dsf", 1, 4096 * 8 + 3)
# WavPack from DSD audio keeps it as bytes of eight samples.
wavpack("dsd.wv", path("stereo.dsf"))
