#!/usr/bin/env python3
"""Opens the exported music and video pages in headless Chromium and works them through their controls.

browser_test.py --pages-tool TOOL --templates DIR --screenshots DIR --cli QUELMORO_CLI [--scan]
The pages tool writes both pages from sample rows into a fresh folder and prints their paths; the
command-line tool lists a folder of real files, and with --scan scans a tree of real MP3 files,
and both pages it writes are opened too."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import wave

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ARGS = None


# Albums of the scanned tree: group, album folders, bitrate, genre, year; None: no audio file.
TREE = [
    ("Кино", ["Группа крови"], 192, "Рок", "1988"),
    ("Аквариум", ["Радио Африка"], 320, "Рок", "1983"),
    ("Simon & Garfunkel", ["Bridge over <Troubled> Water"], 128, "Folk", "1970"),
    ("ДДТ", ["Чёрным"], None, None, None),
]


# The tool runs in the Russian setting it is made for: decimal commas in the size cells.
RUSSIAN = dict(os.environ, LC_ALL="ru_RU.UTF-8")


def make_mp3(path, bitrate, genre, year):
    """A second of silence encoded by lame, tagged with ID3v2.3 by mutagen."""
    from mutagen.id3 import COMM, ID3, TCON, TYER
    wav = path + ".wav"
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"\0" * 4 * 44100)
    subprocess.run(["lame", "--silent", "--cbr", "-b", str(bitrate), wav, path], check=True)
    os.remove(wav)
    tag = ID3()
    tag.add(TCON(encoding=1, text=genre))
    tag.add(TYER(encoding=1, text=year))
    tag.add(COMM(encoding=1, lang="rus", desc="", text="Country: Россия"))
    tag.save(path, v2_version=3)


def scan_page(cli, work):
    root = os.path.join(work, "Музыка")
    for group, albums, bitrate, genre, year in TREE:
        folder = os.path.join(root, group, *albums)
        os.makedirs(folder)
        if bitrate:
            make_mp3(os.path.join(folder, "01 Трек.mp3"), bitrate, genre, year)
        # The cover lifts every album over the size limit of 0 megabytes.
        with open(os.path.join(folder, "обложка.jpg"), "wb") as f:
            f.write(b"\xff\xd8" + b"\0" * 200000)
    settings = os.path.join(work, "scan.ini")
    open(settings, "wb").close()  # the settings file must be there; empty: every default
    page = os.path.join(work, "scanned.htm")
    subprocess.run([cli, "scan", "--settings", settings, "--min-limit", "0", "--year", "--html", page, root],
                   check=True, stdout=subprocess.DEVNULL, env=RUSSIAN)
    return page


def listed_video_page(cli, work):
    folder = os.path.join(work, "Видео")
    os.makedirs(folder)
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=2", "-frames:v", "4", "-c:v", "mpeg4", "-vtag", "XVID",
                    os.path.join(folder, "Сталкер & Ко.avi")], check=True)
    with open(os.path.join(folder, "описание.nfo"), "w") as f:
        f.write("Сталкер\n")
    settings = os.path.join(work, "video.ini")
    open(settings, "wb").close()
    page = os.path.join(work, "clips.htm")
    subprocess.run([cli, "video", "--settings", settings, "--html", page, folder], check=True,
                   stdout=subprocess.DEVNULL, env=RUSSIAN)
    return page


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1100,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        out = subprocess.run([ARGS.pages_tool, cls.work.name, ARGS.templates], check=True,
                             capture_output=True, text=True).stdout.split("\n")
        cls.music_page, cls.video_page = out[0], out[1]
        cls.scanned_page = scan_page(ARGS.cli, cls.work.name) if ARGS.scan else None
        cls.listed_video_page = listed_video_page(ARGS.cli, cls.work.name)
        cls.browser = start_browser(os.path.join(cls.work.name, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.work.cleanup()

    def open(self, path):
        self.browser.get("file://" + path)
        return self.browser

    def row(self, n):
        return self.browser.find_element(By.ID, "tr%d" % n)

    def texts(self, css):
        return [e.text for e in self.browser.find_elements(By.CSS_SELECTOR, css)]

    def visible_names(self):
        return [e.text for e in self.browser.find_elements(By.CSS_SELECTOR, "#list tbody tr:not([hidden]) td.artist")]

    def screenshot(self, name):
        os.makedirs(ARGS.screenshots, exist_ok=True)
        self.browser.save_screenshot(os.path.join(ARGS.screenshots, name))

    def test_music_page(self):
        b = self.open(self.music_page)
        self.assertEqual(b.title, "Музыкальная коллекция")
        self.assertEqual(self.texts("#list thead th")[1:],
                         ["Группа \\ альбом", "Битрейт, кбит/с", "Размер, МБ", "Стиль"])
        names = self.visible_names()
        self.assertEqual(names[0], "Аквариум  \\  Радио Африка (1983)")
        # Markup characters of a row arrive as text, and the group is the bold part.
        self.assertEqual(names[2], "Simon & Garfunkel  \\  Bridge over <Troubled> Water")
        self.assertEqual(self.row(3).find_element(By.TAG_NAME, "b").text, "Мумий Тролль")
        self.assertEqual([td.text for td in self.row(0).find_elements(By.TAG_NAME, "td")][2:],
                         ["192", "98,2", "Рок"])
        self.assertEqual([td.text for td in self.row(5).find_elements(By.TAG_NAME, "td")][2:], ["12,3", "~", "~"])
        self.assertEqual(len(b.find_elements(By.CSS_SELECTOR, "#list tbody tr")), 8)
        self.assertEqual(b.find_element(By.ID, "shown").text, "Альбомов: 8")

        # A tick marks its row through MarkRow, a second tick unmarks it.
        b.find_element(By.ID, "input1").click()
        self.assertIn("marked", self.row(1).get_attribute("class"))
        self.assertNotIn("marked", self.row(0).get_attribute("class") or "")
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 1")
        b.find_element(By.ID, "input4").click()
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 2")
        self.screenshot("music.png")
        b.find_element(By.ID, "input1").click()
        self.assertNotIn("marked", self.row(1).get_attribute("class"))
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 1")

        # Sorting by size moves the rows, and a row stays marked by its own number.
        b.find_element(By.XPATH, "//th[text()='Размер, МБ']").click()
        self.assertEqual(self.visible_names()[0], "Звуки Му  \\  Простые вещи")
        b.find_element(By.XPATH, "//th[starts-with(text(),'Размер, МБ')]").click()
        self.assertEqual(self.visible_names()[0], "Мумий Тролль  \\  Морская  \\  Концерт (1997)")
        b.find_element(By.ID, "input5").click()
        self.assertIn("marked", self.row(5).get_attribute("class"))
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 2")

        # The filter keeps the rows holding every word, in any letter case.
        b.find_element(By.ID, "filter").send_keys("РОК 198")
        self.assertEqual(sorted(self.visible_names()),
                         ["Аквариум  \\  Радио Африка (1983)", "Кино  \\  Группа крови (1988)"])
        self.assertEqual(b.find_element(By.ID, "shown").text, "Показано: 2 из 8")

    def filtered(self, text):
        box = self.browser.find_element(By.ID, "filter")
        box.clear()
        box.send_keys(text)
        return sorted(self.visible_names())

    def test_filter_reads_yo_as_ye(self):
        self.open(self.music_page)
        # ё and е are one letter to the filter, whichever of them the list or the user wrote, in any case.
        self.assertEqual(self.filtered("черный"), ["Кино  \\  Чёрный альбом (1990)"])
        self.assertEqual(self.filtered("ЧЁРНЫЙ"), ["Кино  \\  Чёрный альбом (1990)"])
        self.assertEqual(self.filtered("черн"), ["ДДТ  \\  Чёрным", "Кино  \\  Чёрный альбом (1990)"])
        self.assertEqual(self.filtered("елка"), ["Ёлка  \\  Сборник"])
        self.assertEqual(self.filtered("ёлка сборник"), ["Ёлка  \\  Сборник"])
        self.assertEqual(self.filtered("чорный"), [])

    def test_header_stays_in_view_when_scrolling(self):
        for page in (self.music_page, self.video_page):
            b = self.open(page)
            b.set_window_size(1100, 260)
            try:
                table_top = b.execute_script("return document.getElementById('list').getBoundingClientRect().top")
                b.execute_script("window.scrollTo(0, document.documentElement.scrollHeight)")
                scrolled = b.execute_script("return window.scrollY")
                # The page scrolled past the top of the table, so the header row would be out of view...
                self.assertGreater(scrolled, table_top + 20, page)
                # ...but it sits at the top of the window, over the rows, for every column.
                for th in b.find_elements(By.CSS_SELECTOR, "#list thead th"):
                    top = b.execute_script("return arguments[0].getBoundingClientRect().top", th)
                    self.assertAlmostEqual(top, 0, delta=1, msg=page)
                head = b.find_elements(By.CSS_SELECTOR, "#list thead th")[1]
                at_point = b.execute_script(
                    "var r = arguments[0].getBoundingClientRect();"
                    "return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);", head)
                self.assertEqual(at_point, head, page)
                self.screenshot("sticky-" + os.path.basename(page) + ".png")
            finally:
                b.set_window_size(1100, 900)

    def test_scanned_music_page(self):
        if not self.scanned_page:
            self.skipTest("the command-line tool has no scan yet")
        b = self.open(self.scanned_page)
        names = self.visible_names()
        self.assertIn("Кино  \\  Группа крови (1988)", names)
        self.assertIn("Simon & Garfunkel  \\  Bridge over <Troubled> Water (1970)", names)
        self.assertIn("ДДТ  \\  Чёрным", names)
        n = names.index("Кино  \\  Группа крови (1988)")
        cells = [td.text for td in self.row(n).find_elements(By.TAG_NAME, "td")]
        self.assertEqual(cells[2], "192")
        self.assertEqual(cells[3], "0,2")
        self.assertEqual(cells[4], "Рок")
        b.find_element(By.ID, "input%d" % n).click()
        self.assertIn("marked", self.row(n).get_attribute("class"))
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 1")
        self.screenshot("scanned.png")

    def test_video_page(self):
        b = self.open(self.video_page)
        self.assertEqual(b.title, "Видеоколлекция")
        self.assertEqual(self.visible_names(), ["Сталкер (1979).mkv", "Брат & Брат 2.avi", "trailer.mp4", "notes.nfo"])
        self.assertEqual([td.text for td in self.row(1).find_elements(By.TAG_NAME, "td")][2:],
                         ["700,1", "720x576", "01:36:10", "XviD"])
        b.find_element(By.ID, "input2").click()
        self.assertIn("marked", self.row(2).get_attribute("class"))
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 1")
        self.screenshot("video.png")
        # Durations sort as times, not as text: 02:05 is the shortest, 02:43:00 the longest.
        b.find_element(By.XPATH, "//th[text()='Длительность']").click()
        self.assertEqual(self.visible_names(), ["notes.nfo", "trailer.mp4", "Брат & Брат 2.avi", "Сталкер (1979).mkv"])

    def test_print_layout(self):
        b = self.open(self.music_page)
        b.find_element(By.ID, "input0").click()
        b.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            # Paper gets the list alone: no search box, no checkboxes.
            self.assertFalse(b.find_element(By.ID, "filter").is_displayed())
            self.assertFalse(b.find_element(By.ID, "input0").is_displayed())
            self.assertTrue(self.row(0).find_element(By.CSS_SELECTOR, "td.artist").is_displayed())
            self.screenshot("music-print.png")
        finally:
            b.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    def test_listed_video_page(self):
        b = self.open(self.listed_video_page)
        self.assertEqual(self.visible_names(), ["описание.nfo", "Сталкер & Ко.avi"])
        self.assertEqual([td.text for td in self.row(1).find_elements(By.TAG_NAME, "td")][2:],
                         ["1", "64x48", "00:02", "XVID MPEG-4"])
        b.find_element(By.ID, "input1").click()
        self.assertIn("marked", self.row(1).get_attribute("class"))
        self.assertEqual(b.find_element(By.ID, "marked").text, "Отмечено: 1")
        self.screenshot("listed-video.png")

    def test_phone_width(self):
        pages = [(self.music_page, "music-phone.png"), (self.video_page, "video-phone.png"),
                 (self.listed_video_page, "listed-video-phone.png")]
        if self.scanned_page:
            pages.append((self.scanned_page, "scanned-phone.png"))
        for page, shot in pages:
            b = self.open(page)
            b.set_window_size(390, 844)
            try:
                width = b.execute_script("return document.documentElement.clientWidth")
                self.assertLessEqual(width, 390, page)
                # Nothing scrolls sideways, neither the page nor any box in it...
                self.assertLessEqual(b.execute_script("return document.documentElement.scrollWidth"), width, page)
                wide = b.execute_script(
                    "return Array.prototype.filter.call(document.querySelectorAll('body *'),"
                    " function (e) { return e.scrollWidth > e.clientWidth + 1 &&"
                    " getComputedStyle(e).overflowX != 'visible'; }).length")
                self.assertEqual(wide, 0, page)
                # ...and every cell of every row is shown whole inside the width.
                for td in b.find_elements(By.CSS_SELECTOR, "#list tbody td"):
                    box = b.execute_script(
                        "var r = arguments[0].getBoundingClientRect();"
                        "return [r.left, r.right, r.width, arguments[0].scrollWidth, arguments[0].clientWidth];", td)
                    self.assertGreaterEqual(box[0], 0, page)
                    self.assertLessEqual(box[1], width, page)
                    self.assertLessEqual(box[3], box[4] + 1, page)
                    if td.text.strip():
                        self.assertTrue(td.is_displayed(), page)
                self.screenshot(shot)
            finally:
                b.set_window_size(1100, 900)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages-tool", required=True)
    parser.add_argument("--templates", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--scan", action="store_true", help="the tool has the scan command")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
