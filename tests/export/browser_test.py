#!/usr/bin/env python3
"""Opens the exported music and video pages in headless Chromium and works them through their controls.

browser_test.py --pages-tool TOOL --templates DIR --screenshots DIR
The tool writes both pages into a fresh folder and prints their paths."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ARGS = None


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
        self.assertEqual(len(b.find_elements(By.CSS_SELECTOR, "#list tbody tr")), 7)
        self.assertEqual(b.find_element(By.ID, "shown").text, "Альбомов: 7")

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
        self.assertEqual(b.find_element(By.ID, "shown").text, "Показано: 2 из 7")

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

    def test_phone_width(self):
        b = self.open(self.music_page)
        b.set_window_size(390, 844)
        # The page itself does not scroll sideways; only the table's frame may.
        self.assertLessEqual(b.execute_script("return document.documentElement.scrollWidth"),
                             b.execute_script("return window.innerWidth"))
        self.screenshot("music-phone.png")
        b.set_window_size(1100, 900)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages-tool", required=True)
    parser.add_argument("--templates", required=True)
    parser.add_argument("--screenshots", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
