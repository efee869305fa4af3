#!/usr/bin/env python3
"""Makes a music collection as real ones come: make_collection.py ROOT

Tracks encoded by lame and tagged by mutagen (UTF-8 texts longer than the tag readers keep),
Ogg Vorbis with cover art by oggenc, a favourites folder of links, names in decomposed Unicode
(as macOS writes them), groups in scripts the code page lacks, and AppleDouble resource files.
Every album folder gets a 12 MB sparse file, so that it passes the minimum size.
"""

import base64
import os
import subprocess
import sys
import unicodedata
import wave

from mutagen.id3 import COMM, ID3, TCON, TDRC, TIT2

APPLE_DOUBLE = (b"\x00\x05\x16\x07\x00\x02\x00\x00" + b"Mac OS X        " + b"\x00\x02"
                + b"\x00\x00\x00\x09\x00\x00\x00\x32\x00\x00\x0e\xb0"
                + b"\x00\x00\x00\x02\x00\x00\x0e\xe2\x00\x00\x01\x1e").ljust(4096, b"\0")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def silence(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(bytes(2 * 44100))


def album(root, folder):
    path = os.path.join(root, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "pad.bin"), "wb") as f:
        f.truncate(12 * 1048576)
    return path


def mp3(wav, path, genre, comment, year, title="01"):
    run("lame", "--quiet", "-m", "m", "-b", "192", "-t", wav, path)
    tag = ID3()
    tag.add(TIT2(encoding=3, text=title))
    tag.add(TCON(encoding=3, text=genre))
    tag.add(COMM(encoding=3, lang="rus", desc="", text=comment))
    tag.add(TDRC(encoding=3, text=year))
    tag.save(path, v2_version=4, v1=0)


def main(root):
    os.makedirs(root, exist_ok=True)
    wav = os.path.join(root, "..", os.path.basename(root) + "-silence.wav")
    silence(wav)

    mp3(wav, os.path.join(album(root, "Pink Floyd/The Wall"), "01 In the Flesh.mp3"), "Rock", "Country: UK", "1979")
    # A favourites folder that links to the album: it sorts before the real one.
    os.makedirs(os.path.join(root, "AAA_Favourites"))
    os.symlink(os.path.join(root, "Pink Floyd", "The Wall"), os.path.join(root, "AAA_Favourites", "best album"))

    kino = album(root, "Кино/Группа крови")
    mp3(wav, os.path.join(kino, "01 Группа крови.mp3"), "Рок", "Country: Россия " + "ж" * 300, "1988",
        title="Привет" * 50)
    with open(os.path.join(kino, "._01 Группа крови.mp3"), "wb") as f:
        f.write(APPLE_DOUBLE)

    # Decomposed names, as copied from macOS: "й" is и and a breve, "ё" is е and a diaeresis.
    nfd = album(root, unicodedata.normalize("NFD", "Мумий Тролль/Морская (ёлка)"))
    mp3(wav, os.path.join(nfd, "01.mp3"), "Рок", "Country: Россия", "1997")
    mp3(wav, os.path.join(album(root, "Мумий Тролль/Икра"), "01.mp3"), "Рок", "Country: Россия", "1998")

    mp3(wav, os.path.join(album(root, "Björk/Post"), "01.mp3"), "Electronic", "Country: Iceland", "1995")
    mp3(wav, os.path.join(album(root, "東京事変/教育"), "01.mp3"), "J-Rock", "Country: Japan", "2004")
    mp3(wav, os.path.join(album(root, "少女時代/Genie"), "01.mp3"), "K-Pop", "Country: Korea", "2009")

    picture = base64.b64encode(bytes(range(256)) * 200).decode()
    run("oggenc", "-Q", "-b", "96", "-c", "METADATA_BLOCK_PICTURE=" + picture, "-G", "Rock", "-d", "1989",
        "-a", "Kino", "-o", os.path.join(album(root, "Kino/Ogg album"), "01.ogg"), wav)
    os.remove(wav)


if __name__ == "__main__":
    main(sys.argv[1])
