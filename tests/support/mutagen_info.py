#!/usr/bin/env python3
"""mutagen_info.py OUT FILE...: what mutagen reads of each lossless file, one JSON object a line.

Keys: file, ok, length (seconds), sample_rate, channels, genre, year, comment. APE tag values and
ID3v2 text values are joined with " / " as the program joins them; an ID3v2 year is TYER or the
first four characters of TDRC; an ID3v2 genre is TCON read as genres ("(17)Rock" is "Rock"); an
ID3v2 comment is that of the COMM frame without a description.
"""

import json
import sys

import mutagen
from mutagen.apev2 import APEv2
from mutagen.dsf import DSF
from mutagen.monkeysaudio import MonkeysAudio
from mutagen.wavpack import WavPack


def joined(values):
    return " / ".join(v for v in values if v)


def ape_texts(tags):
    out = {}
    for key, name in (("genre", "Genre"), ("year", "Year"), ("comment", "Comment")):
        value = tags.get(name) if tags is not None else None
        out[key] = joined(list(value)) if value is not None else ""
    return out


def id3_texts(tags):
    out = {"genre": "", "year": "", "comment": ""}
    if tags is None:
        return out
    if "TCON" in tags:
        out["genre"] = joined(tags["TCON"].genres)
    if "TYER" in tags:
        out["year"] = joined(tags["TYER"].text)
    elif "TDRC" in tags:
        out["year"] = str(tags["TDRC"].text[0])[:4]
    for frame in tags.getall("COMM"):
        if frame.desc == "":
            out["comment"] = joined(frame.text)
    return out


def describe(path):
    kinds = {".wv": WavPack, ".ape": MonkeysAudio, ".dsf": DSF}
    kind = kinds.get(path[path.rfind("."):].lower())
    try:
        if kind is None:
            tags = APEv2(path)
            return {"ok": True, **ape_texts(tags)}
        f = kind(path)
    except (mutagen.MutagenError, IndexError) as e:  # mutagen knows no custom WavPack rate
        return {"ok": False, "error": str(e)}
    info = {"ok": True, "length": f.info.length, "sample_rate": f.info.sample_rate, "channels": int(f.info.channels)}
    info.update(id3_texts(f.tags) if kind is DSF else ape_texts(f.tags))
    return info


def main():
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for path in sys.argv[2:]:
            out.write(json.dumps({"file": path, **describe(path)}, ensure_ascii=False) + "\n")


main()
