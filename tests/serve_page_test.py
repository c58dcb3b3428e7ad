"""The server's page in a real browser (headless Chromium through Selenium): an order typed into
the tables and solved, proven optimal and drawn; a bad order's error beside the order; a long
order stopped, its best plan shown. Saves a screenshot of the page.

Usage: serve_page_test.py BINARY MEMORY_LIMIT_MIB SCREENSHOT
"""
import json
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from serve_support import Server, in_ci, long_order  # noqa: E402

BINARY, MEMORY, SCREENSHOT = sys.argv[1], sys.argv[2], sys.argv[3]
WAIT = 30  # seconds for anything the page shows; a healthy run takes a fraction of one

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ready
    from selenium.webdriver.support.ui import WebDriverWait
    MISSING = None
except ImportError as e:
    MISSING = f"python3-selenium is not installed ({e})"
if MISSING is None and not (shutil.which("chromium") and shutil.which("chromedriver")):
    MISSING = "chromium or chromedriver (chromium-driver) is not on PATH"


@unittest.skipIf(MISSING and not in_ci(), MISSING)
class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if MISSING:  # under CI a browser test that cannot run fails
            raise RuntimeError(MISSING + ", and under CI (CI=true) the page must be tested")
        cls.server = Server(BINARY, "--memory-limit", MEMORY, "--time-limit", "60")
        cls.profile = tempfile.mkdtemp(prefix="serve-page-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", "--window-size=1200,1100",
                     "--user-data-dir=" + cls.profile):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        try:
            cls.browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                           options=options)
        except Exception:
            cls.server.stop()
            shutil.rmtree(cls.profile, ignore_errors=True)
            raise
        cls.browser.set_page_load_timeout(WAIT)
        cls.browser.set_script_timeout(WAIT)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.browser.get(f"http://{self.server.address}/")
        self.browser.execute_script("localStorage.clear()")
        self.browser.get(f"http://{self.server.address}/")

    def by_id(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def wait_for(self, condition, what):
        return WebDriverWait(self.browser, WAIT).until(condition, what)

    def set_order(self, text):
        self.browser.execute_script(
            "const o = document.getElementById('order'); o.value = arguments[0];"
            "o.dispatchEvent(new Event('input'));", text)

    def test_order_typed_into_the_tables_is_solved_and_drawn(self):
        stock = self.browser.find_elements(By.CSS_SELECTOR, "#stock-table tbody input")
        stock[1].clear()
        stock[1].send_keys("100")  # the roll's width
        parts = [("shelf", "45", "3"), ("side", "36", "2"), ("top", "31", "2")]
        for k, values in enumerate(parts):
            if k > 0:
                self.by_id("add-part").click()
            row = self.browser.find_elements(By.CSS_SELECTOR, "#parts-table tbody tr")[k]
            for field, value in zip(row.find_elements(By.TAG_NAME, "input"), values):
                field.send_keys(value)
        self.by_id("kerf").send_keys("1")
        order = json.loads(self.by_id("order").get_attribute("value"))
        self.assertEqual(order["kerf"], 1)
        self.assertEqual(order["stock"], [{"name": "roll", "width": 100}])
        self.assertEqual([p["width"] for p in order["pieces"]], [45, 36, 31])
        self.by_id("solve").click()
        self.wait_for(ready.text_to_be_present_in_element((By.ID, "status"), "optimal"),
                      "the plan proven optimal")
        image = self.wait_for(
            lambda b: b.execute_script(
                "const i = document.querySelector('#drawing img');"
                "return i && i.complete && i.naturalWidth > 0 ? i : null;"),
            "the drawing shown")
        self.assertIn("drawing.svg", image.get_attribute("src"))
        self.assertIn("rolls", self.by_id("totals").text)
        links = [a.get_attribute("href") for a in
                 self.browser.find_elements(By.CSS_SELECTOR, "#downloads a")]
        self.assertEqual([link.rsplit(".", 1)[1] for link in links], ["json", "csv", "svg", "pdf"])
        self.browser.save_screenshot(SCREENSHOT)
        # Remembered: the page opened again holds the same order.
        self.browser.get(f"http://{self.server.address}/")
        self.assertEqual(json.loads(self.by_id("order").get_attribute("value")), order)

    def test_a_json_orders_members_the_tables_do_not_show_stay(self):
        # Its unit, its job's name and its setup cost, through an edit of the tables.
        self.set_order('{"name": "kitchen", "unit": "mm", "setup_cost": 2, "stock": '
                       '[{"width": 100}], "pieces": [{"width": 45, "demand": 3}]}')
        self.by_id("kerf").send_keys("1")
        order = json.loads(self.by_id("order").get_attribute("value"))
        self.assertEqual({k: order.get(k) for k in ("name", "unit", "setup_cost", "kerf")},
                         {"name": "kitchen", "unit": "mm", "setup_cost": 2, "kerf": 1})
        self.by_id("solve").click()
        self.wait_for(ready.text_to_be_present_in_element((By.ID, "status"), "optimal"),
                      "the plan proven optimal")
        # Two rolls of one pattern, 100 each, and 2 for the pattern's setting.
        self.assertIn("1 patterns at a setup cost of 2: total cost 202", self.by_id("totals").text)

    def test_bad_order_shows_its_error_beside_it(self):
        self.set_order('{"stock": [{"width": 10}], "pieces": [{"width": 0, "demand": 1}]}')
        self.by_id("solve").click()
        error = self.wait_for(
            lambda b: b.find_element(By.ID, "order-error").text or None, "the error shown")
        self.assertEqual(error, "perfect_rolls_optimum: standard input:1: piece 1: width 0 is "
                                "not positive")
        self.assertTrue(self.by_id("solve").is_enabled())

    def test_order_the_stock_cannot_cover_shows_its_partial_plan(self):
        self.set_order('{"stock": [{"width": 10, "count": 1}], "pieces": '
                       '[{"name": "beam", "width": 20, "demand": 1}, '
                       '{"name": "block", "width": 4, "demand": 3}]}')
        self.by_id("solve").click()
        status = self.wait_for(lambda b: b.find_element(By.ID, "status").text or None,
                               "the status of the plan")
        self.assertEqual(status, "the stock cannot cover the order; the plan is the best within "
                                 "it, partial: beam: 1 left (fits no stock), block: 1 left")
        self.assertIn("lower bound none, 1 rolls", self.by_id("totals").text)
        # The warning a terminal would show, under the plan.
        self.assertEqual(self.by_id("warnings").text,
                         'warning: standard input:1: piece "beam" (width 20) fits no stock: the '
                         'stock is 10; it is left uncut')

    def test_long_order_stopped_shows_its_best_plan(self):
        self.set_order(json.dumps(long_order()))
        self.browser.execute_script("document.getElementById('time-limit').value = '60'")
        self.by_id("solve").click()
        self.wait_for(lambda b: re.search(r"bound [0-9]+, best cost [0-9]",
                                          b.find_element(By.ID, "live").text),
                      "the live bound and best cost")
        self.assertIn("bound", self.by_id("live").text)
        self.by_id("stop").click()
        self.wait_for(lambda b: b.find_element(By.ID, "status").text or None,
                      "the status of the plan")
        self.assertTrue(self.by_id("status").text.startswith(("proven optimal",
                                                               "not proven optimal")))
        self.assertIn("rolls", self.by_id("totals").text)
        self.wait_for(lambda b: b.execute_script(
            "const i = document.querySelector('#drawing img');"
            "return i && i.complete && i.naturalWidth > 0;"), "the drawing of the best plan")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
