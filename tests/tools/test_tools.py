#!/usr/bin/env python3
"""Tests of tools/listings-server, tools/make-sample-listings and tools/xmltv-to-listings.

Run: python3 -m unittest discover -s tests/tools -v   (or run this file)
"""

import calendar
import datetime
import email.utils
import gzip
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.normpath(os.path.join(HERE, "..", "..", "tools"))
SERVER = os.path.join(TOOLS, "listings-server")
MAKER = os.path.join(TOOLS, "make-sample-listings")
SPLITTER = os.path.join(TOOLS, "xmltv-to-listings")

# Central European time with its daylight-saving rule, written as a POSIX TZ
# string so that it needs no time zone database. In 2026 the clocks go forward
# on 29 March and back on 25 October.
CET = "CET-1CEST,M3.5.0,M10.5.0/3"

TIME_RE = re.compile(r"^(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d) ([+-])(\d\d)(\d\d)$")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(root, pidfile):
    """Starts the server on a free loopback port; returns (process, port)."""
    for _ in range(3):
        port = free_port()
        proc = subprocess.Popen([SERVER, "--root", root, "--bind", "127.0.0.1",
                                 "--port", str(port), "--pidfile", pidfile],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(pidfile):
                return proc, port
            if proc.poll() is not None:
                break  # lost the port to someone else: try another
            time.sleep(0.02)
        proc.kill()
        proc.communicate()
    raise RuntimeError("listings-server did not start")


def stop_server(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
    return proc.returncode


def run_maker(out, date, before, after, tz=CET):
    env = dict(os.environ, TZ=tz)
    return subprocess.run([MAKER, "--out", out, "--date", date, "--days-before", str(before),
                           "--days-after", str(after)], env=env, check=True,
                          capture_output=True, text=True)


def xmltv_instant(text):
    """Seconds since 1970 for an XMLTV time with its offset."""
    m = TIME_RE.match(text)
    if not m:
        raise AssertionError("bad XMLTV time %r" % text)
    y, mo, d, h, mi, s = (int(g) for g in m.groups()[:6])
    off = (int(m.group(8)) * 60 + int(m.group(9))) * 60
    if m.group(7) == "-":
        off = -off
    return calendar.timegm((y, mo, d, h, mi, s)) - off


def wall_clock(text):
    """The wall-clock part of an XMLTV time, as the viewer reads it."""
    return datetime.datetime.strptime(text[:12], "%Y%m%d%H%M")


def read_gz(path):
    with open(path, "rb") as f:
        return gzip.decompress(f.read())


class ServerTest(unittest.TestCase):
    MTIME = 1766400000.7  # a fraction of a second, which the header drops

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vistrel-server-")
        cls.root = os.path.join(cls.tmp, "root")
        os.makedirs(os.path.join(cls.root, "xmltv", "sub"))
        cls.body = gzip.compress(b"<tv/>\n" * 5000, mtime=0)
        cls.file = os.path.join(cls.root, "xmltv", "svt1.svt.se_2026-12-22.xml.gz")
        with open(cls.file, "wb") as f:
            f.write(cls.body)
        os.utime(cls.file, (cls.MTIME, cls.MTIME))
        with open(os.path.join(cls.root, "xmltv", "a b%.xml.gz"), "wb") as f:
            f.write(b"spaced")
        # Beside the root, never to be served.
        with open(os.path.join(cls.tmp, "secret.txt"), "wb") as f:
            f.write(b"SECRET")
        os.symlink(cls.tmp, os.path.join(cls.root, "outside"))
        cls.proc, cls.port = start_server(cls.root, os.path.join(cls.tmp, "server.pid"))

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.proc)
        shutil.rmtree(cls.tmp)

    def connect(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        self.addCleanup(conn.close)
        return conn

    def fetch(self, method, path, conn=None):
        conn = conn or self.connect()
        conn.request(method, path)
        resp = conn.getresponse()
        return resp, resp.read()

    def test_get_sends_file_with_length_type_and_last_modified(self):
        resp, body = self.fetch("GET", "/xmltv/svt1.svt.se_2026-12-22.xml.gz")
        self.assertEqual(resp.status, 200)
        self.assertEqual(body, self.body)
        self.assertEqual(resp.getheader("Content-Length"), str(len(self.body)))
        self.assertEqual(resp.getheader("Content-Type"), "application/gzip")
        # The gzip bytes are the file itself; a Content-Encoding would make
        # clients unpack them before storing.
        self.assertIsNone(resp.getheader("Content-Encoding"))
        modified = email.utils.parsedate_to_datetime(resp.getheader("Last-Modified"))
        self.assertEqual(modified.timestamp(), int(self.MTIME))
        self.assertTrue(resp.getheader("Last-Modified").endswith(" GMT"))

    def test_head_gives_headers_only(self):
        resp, body = self.fetch("HEAD", "/xmltv/svt1.svt.se_2026-12-22.xml.gz")
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Content-Length"), str(len(self.body)))
        self.assertIsNotNone(resp.getheader("Last-Modified"))
        # On the wire: a pipelined HEAD then GET must give the HEAD's headers
        # immediately followed by the GET's response, no body bytes between.
        name = b"/xmltv/svt1.svt.se_2026-12-22.xml.gz"
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as sock:
            sock.sendall(b"HEAD " + name + b" HTTP/1.1\r\nHost: x\r\n\r\n"
                         b"GET " + name + b" HTTP/1.1\r\nHost: x\r\n\r\n")
            data = b""
            while data.count(b"\r\n\r\n") < 2 or len(data.split(b"\r\n\r\n", 2)[2]) < len(self.body):
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
        first, second, body = data.split(b"\r\n\r\n", 2)
        self.assertTrue(first.startswith(b"HTTP/1.1 200 "), first)
        self.assertTrue(second.startswith(b"HTTP/1.1 200 "), second[:40])
        self.assertEqual(body, self.body)

    def test_keep_alive_across_requests_and_errors(self):
        conn = self.connect()
        resp, body = self.fetch("GET", "/xmltv/svt1.svt.se_2026-12-22.xml.gz", conn)
        self.assertEqual((resp.status, body), (200, self.body))
        sock = conn.sock
        self.assertIsNotNone(sock)
        for path, status in [("/xmltv/missing.xml.gz", 404),
                             ("/xmltv/../secret.txt", 400),
                             ("/xmltv/svt1.svt.se_2026-12-22.xml.gz", 200)]:
            resp, body = self.fetch("GET", path, conn)
            self.assertEqual(resp.status, status, path)
            self.assertEqual(resp.getheader("Content-Length"), str(len(body)), path)
            self.assertIs(conn.sock, sock, "connection not reused after " + path)

    def test_missing_files_and_folders_are_404(self):
        for path in ["/xmltv/missing.xml.gz", "/nothere/x.xml.gz", "/", "/xmltv", "/xmltv/",
                     "/xmltv/sub", "/xmltv/svt1.svt.se_2026-12-22.xml.gz/x"]:
            for method in ("GET", "HEAD"):
                resp, body = self.fetch(method, path)
                self.assertEqual(resp.status, 404, "%s %s" % (method, path))

    def test_paths_out_of_the_root_are_refused(self):
        for path in ["/../secret.txt",
                     "/xmltv/../../secret.txt",
                     "/%2e%2e/secret.txt",
                     "/xmltv/%2E%2E%2F%2E%2E%2Fsecret.txt",
                     "/xmltv/..%2f..%2fsecret.txt",
                     "/xmltv/%2e%2e%5c%2e%2e%5csecret.txt",
                     "/xmltv\\..\\..\\secret.txt",
                     "/xmltv/%252e%252e/%252e%252e/secret.txt",
                     "/secret.txt%00.xml.gz",
                     "//" + self.tmp.lstrip("/") + "/secret.txt",
                     "/outside/secret.txt",
                     "http://localhost/../secret.txt",
                     "secret.txt"]:
            resp, body = self.fetch("GET", path)
            self.assertIn(resp.status, (400, 404), path)
            self.assertNotIn(b"SECRET", body, path)

    def test_path_is_percent_decoded(self):
        resp, body = self.fetch("GET", "/xmltv/a%20b%25.xml.gz")
        self.assertEqual((resp.status, body), (200, b"spaced"))
        resp, body = self.fetch("GET", "/%78mltv/./svt1.svt.se_2026-12-22.xml.gz?x=1")
        self.assertEqual((resp.status, body), (200, self.body))

    def test_other_methods_are_405(self):
        for method in ("POST", "PUT", "DELETE", "OPTIONS"):
            resp, body = self.fetch(method, "/xmltv/svt1.svt.se_2026-12-22.xml.gz")
            self.assertEqual(resp.status, 405, method)
            self.assertEqual(resp.getheader("Allow"), "GET, HEAD")


class ServerStopTest(unittest.TestCase):
    def test_signals_end_the_server_cleanly_with_idle_connection_open(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with tempfile.TemporaryDirectory() as root, self.subTest(signal=sig.name):
                pidfile = os.path.join(root, "server.pid")
                proc, port = start_server(root, pidfile)
                with open(pidfile) as f:
                    self.assertEqual(int(f.read()), proc.pid)
                # An idle keep-alive connection must not hold the exit up.
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                conn.request("GET", "/missing")
                conn.getresponse().read()
                proc.send_signal(sig)
                try:
                    _, err = proc.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.communicate()
                    self.fail("server did not stop on %s" % sig.name)
                finally:
                    conn.close()
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(err, b"")
                self.assertFalse(os.path.exists(pidfile))


class MakerTest(unittest.TestCase):
    # 28-30 March 2026 spans the spring change (23-hour day); 25 October the
    # autumn change (25-hour day).
    SPRING = ["2026-03-28", "2026-03-29", "2026-03-30"]
    AUTUMN = ["2026-10-25"]
    HOURS = {"2026-03-29": 23, "2026-10-25": 25}

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vistrel-maker-")
        cls.spring = os.path.join(cls.tmp, "spring")
        cls.autumn = os.path.join(cls.tmp, "autumn")
        run_maker(cls.spring, "2026-03-29", 1, 1)
        run_maker(cls.autumn, "2026-10-25", 0, 0)
        channels = ET.fromstring(read_gz(os.path.join(cls.spring, "xmltv", "channels.xml.gz")))
        cls.channels = channels
        cls.ids = [c.get("id") for c in channels.findall("channel")]
        cls.schedules = []  # (path, channel id, date)
        for out, dates in ((cls.spring, cls.SPRING), (cls.autumn, cls.AUTUMN)):
            for d in dates:
                for cid in cls.ids:
                    path = os.path.join(out, "xmltv", "%s_%s.xml.gz" % (cid, d))
                    cls.schedules.append((path, cid, d))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_channel_list(self):
        root = self.channels
        self.assertEqual(root.tag, "tv")
        self.assertTrue(15 <= len(self.ids) <= 25, len(self.ids))
        self.assertEqual(len(set(self.ids)), len(self.ids))
        names = []
        for ch in root.findall("channel"):
            cid = ch.get("id")
            # Ids become file names on the server and in the viewer's cache.
            self.assertRegex(cid, r"^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$")
            children = list(ch)
            self.assertEqual(children[0].tag, "display-name", cid)
            self.assertEqual(children[1].tag, "icon", cid)
            self.assertEqual(children[1].get("src"), "http://localhost/logos/%s.png" % cid)
            names.append(children[0].text)
        # Names that sort after Z under Swedish collation.
        self.assertTrue(any(n[0] in "ÅÄÖ" for n in names), names)

    def test_expected_file_set(self):
        self.assertEqual(sorted(os.listdir(os.path.join(self.spring, "xmltv"))),
                         sorted(["channels.xml.gz"] +
                                ["%s_%s.xml.gz" % (c, d) for c in self.ids for d in self.SPRING]))
        self.assertEqual(len(os.listdir(os.path.join(self.autumn, "xmltv"))), len(self.ids) + 1)

    def test_schedules_cover_the_local_day_back_to_back(self):
        for path, cid, d in self.schedules:
            with self.subTest(file=os.path.basename(path)):
                root = ET.fromstring(read_gz(path))
                children = list(root)
                self.assertEqual(children[0].tag, "channel")
                self.assertEqual(children[0].get("id"), cid)
                progs = children[1:]
                self.assertTrue(all(p.tag == "programme" for p in progs))
                self.assertGreater(len(progs), 10)
                day = datetime.datetime.strptime(d, "%Y-%m-%d")
                self.assertEqual(wall_clock(progs[0].get("start")), day)
                self.assertEqual(wall_clock(progs[-1].get("stop")), day + datetime.timedelta(days=1))
                for prev, nxt in zip(progs, progs[1:]):
                    self.assertEqual(prev.get("stop"), nxt.get("start"))
                for p in progs:
                    self.assertEqual(p.get("channel"), cid)
                    self.assertLess(xmltv_instant(p.get("start")), xmltv_instant(p.get("stop")))
                length = xmltv_instant(progs[-1].get("stop")) - xmltv_instant(progs[0].get("start"))
                self.assertEqual(length, self.HOURS.get(d, 24) * 3600)

    def test_programme_content(self):
        onscreen = set()
        ns_before_onscreen = 0
        for path, cid, d in self.schedules:
            for p in ET.fromstring(read_gz(path)).findall("programme"):
                tags = [c.tag for c in p]
                self.assertEqual(tags[:2], ["title", "desc"])
                self.assertTrue(p.find("title").text and p.find("desc").text)
                cats = p.findall("category")
                self.assertGreaterEqual(len(cats), 1)
                self.assertTrue(all(c.get("lang") == "sv" and c.text for c in cats))
                eps = p.findall("episode-num")
                # The order the XMLTV DTD wants: categories before episode numbers.
                if eps:
                    self.assertLess(tags.index("category"), tags.index("episode-num"))
                systems = [e.get("system") for e in eps]
                if "onscreen" in systems:
                    onscreen.add(p.find("episode-num[@system='onscreen']").text)
                    if systems == ["xmltv_ns", "onscreen"]:
                        ns_before_onscreen += 1
        self.assertTrue(any(re.fullmatch(r"Avsnitt \d+ av \d+", e) for e in onscreen), onscreen)
        self.assertTrue(any(re.fullmatch(r"S\d+ E\d+", e) for e in onscreen), onscreen)
        self.assertGreater(ns_before_onscreen, 0)

    def test_encodings_letters_and_references(self):
        utf8_channels = {"svt2.svt.se", "tv4.se", "kanal5.se", "tv6.se", "filmkanalen.se",
                         "barnkanalen.svt.se", "lokaltv.goteborg.se", "are-tv.se"}
        latin1 = [os.path.join(self.spring, "xmltv", "channels.xml.gz")]
        latin1 += [path for path, cid, _ in self.schedules if cid not in utf8_channels]
        utf8 = [path for path, cid, _ in self.schedules if cid in utf8_channels]
        self.assertTrue(latin1[1:] and utf8)
        seen = set()
        for path in latin1:
            with self.subTest(file=os.path.basename(path)):
                data = read_gz(path)
                self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n'
                                                b'<!DOCTYPE tv SYSTEM "xmltv.dtd">\n'))
                # Only bytes that mean the same in Windows-1252; no CR, no
                # no-break space or soft hyphen.
                bad = re.search(rb"[^\n\x20-\x7e\xa1-\xac\xae-\xff]", data)
                self.assertIsNone(bad, bad and data[bad.start() - 20:bad.end() + 20])
                seen.update(data)
        for letter in "åäöÅÄÖ":
            self.assertIn(letter.encode("iso-8859-1")[0], seen, letter)
        for path in utf8:
            with self.subTest(file=os.path.basename(path)):
                data = read_gz(path)
                self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n'
                                                b'<!DOCTYPE tv SYSTEM "xmltv.dtd">\n'))
                text = data.decode("utf-8")  # strict: valid UTF-8 throughout
                self.assertIsNone(re.search("[^\n\x20-\x7e\xa1-\U0010ffff]", text))
                self.assertTrue(any(letter in text for letter in "åäö"))

        raw_latin1 = b"".join(read_gz(p) for p in latin1[1:])
        raw_utf8 = b"".join(read_gz(p) for p in utf8)
        raw = raw_latin1 + raw_utf8
        for entity in (b"&amp;", b"&lt;", b"&quot;"):
            self.assertIn(entity, raw)
        # Characters beyond ISO-8859-1: references there, themselves in UTF-8.
        self.assertTrue(b"&#8364;" in raw_latin1 or b"&#321;" in raw_latin1)
        self.assertTrue("€".encode() in raw_utf8 or "Ł".encode() in raw_utf8)
        self.assertNotIn("€".encode(), raw_latin1)
        # A few titles written with references, decimal and hexadecimal, in
        # files of either encoding; they read as the Swedish titles.
        self.assertIn(b"<title lang=\"sv\">V&#229;r tid &#228;r nu</title>", raw_latin1)
        self.assertIn(b"<title lang=\"sv\">V&#229;r tid &#228;r nu</title>", raw_utf8)
        self.assertRegex(raw, rb"<title lang=\"sv\">[^<]*&#x[0-9A-F]+;[^<]*</title>")
        titles = {e.text for p in latin1[1:] + utf8 for e in ET.fromstring(read_gz(p)).iter("title")}
        self.assertIn("Vår tid är nu", titles)
        self.assertIn("Fjällbacka ånyo", titles)
        self.assertFalse(any("&#" in t for t in titles))
        descs = "".join(e.text for p in latin1[1:] + utf8 for e in ET.fromstring(read_gz(p)).iter("desc"))
        for ch in '&<"':
            self.assertIn(ch, descs)

    def test_rerun_leaves_unchanged_files_alone(self):
        with tempfile.TemporaryDirectory() as out:
            run_maker(out, "2026-06-10", 1, 1)
            folder = os.path.join(out, "xmltv")
            old = 1700000000
            for name in os.listdir(folder):
                os.utime(os.path.join(folder, name), (old, old))
            before = {n: read_gz(os.path.join(folder, n)) for n in os.listdir(folder)}
            broken = os.path.join(folder, "tv4.se_2026-06-10.xml.gz")
            with open(broken, "wb") as f:
                f.write(b"broken")
            os.utime(broken, (old, old))
            # A later date overlaps two of the days: those must come out the
            # same, since a day's content depends on that day alone.
            result = run_maker(out, "2026-06-11", 1, 1)
            self.assertIn("files written", result.stdout)
            names = set(os.listdir(folder))
            self.assertIn("tv4.se_2026-06-12.xml.gz", names)
            self.assertFalse(any(n.startswith(".tmp") for n in names), names)
            for name, data in before.items():
                path = os.path.join(folder, name)
                if path == broken:
                    self.assertEqual(read_gz(path), data)
                    self.assertGreater(os.stat(path).st_mtime, old)
                else:
                    self.assertEqual(read_gz(path), data, name)
                    self.assertEqual(os.stat(path).st_mtime, old, name)

    def test_bad_date_is_refused(self):
        with tempfile.TemporaryDirectory() as out:
            r = subprocess.run([MAKER, "--out", out, "--date", "2026-13-01"],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 2)
            self.assertIn("--date", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(out, "xmltv")))


def validator_env():
    env = dict(os.environ)
    if "XMLTV_SUPPLEMENT" not in env:
        # Without it the validator fetches the DTD from the web; the package
        # installs it under <prefix>/share/xmltv beside its bin folder.
        prefix = os.path.dirname(os.path.dirname(os.path.realpath(shutil.which("tv_validate_file"))))
        env["XMLTV_SUPPLEMENT"] = os.path.join(prefix, "share", "xmltv")
    return env


@unittest.skipUnless(shutil.which("tv_validate_file"),
                     "tv_validate_file not installed (Debian package xmltv-util): XMLTV validation skipped")
class ValidationTest(unittest.TestCase):
    def validate(self, data):
        with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
            f.write(data)
        self.addCleanup(os.unlink, f.name)
        # The validator reads the file raw for its encoding checks, so it is
        # given the unpacked XML.
        r = subprocess.run(["tv_validate_file", f.name], env=validator_env(),
                           capture_output=True, text=True, errors="replace")
        return r.returncode, r.stdout.splitlines(), r.stderr

    def test_files_validate(self):
        with tempfile.TemporaryDirectory() as out:
            run_maker(out, "2026-03-29", 0, 1)
            run_maker(out, "2026-10-25", 0, 0)
            folder = os.path.join(out, "xmltv")
            channels = read_gz(os.path.join(folder, "channels.xml.gz"))
            schedules = sorted(n for n in os.listdir(folder) if n != "channels.xml.gz")

            # A channel list holds no programmes, which the validator reports
            # as its only finding once DTD, id and encoding checks have passed.
            rc, out_lines, err = self.validate(channels)
            self.assertEqual(out_lines, ["No programme entries found.", "1 error found."], err)

            rc, out_lines, err = self.validate(read_gz(os.path.join(folder, schedules[0])))
            self.assertEqual((rc, out_lines), (0, ["Validated ok."]), err)

            # Every programme of every file in one document per encoding (one
            # validator run instead of one per file): the files' channels once
            # each, then their programmes, byte for byte as the files have them.
            groups = {}
            for name in schedules:
                data = read_gz(os.path.join(folder, name))
                groups.setdefault(data.split(b"\n", 1)[0], []).append(data)
            self.assertEqual(sorted(groups), [b'<?xml version="1.0" encoding="ISO-8859-1"?>',
                                              b'<?xml version="1.0" encoding="UTF-8"?>'])
            for declaration, files in groups.items():
                with self.subTest(declaration=declaration):
                    head, _, _ = files[0].partition(b"  <channel ")
                    parts = [head]
                    for data in files:
                        parts += [c for c in re.findall(rb"  <channel .*?</channel>\n", data, re.S)
                                  if c not in parts]  # a channel's days share its element
                    for data in files:
                        parts += re.findall(rb"  <programme .*?</programme>\n", data, re.S)
                    merged = b"".join(parts) + b"</tv>\n"
                    self.assertEqual(merged.count(b"<programme "), sum(d.count(b"<programme ") for d in files))
                    rc, out_lines, err = self.validate(merged)
                    self.assertEqual((rc, out_lines), (0, ["Validated ok."]), err)


@unittest.skipUnless(shutil.which("tv_split") and shutil.which("tv_validate_file"),
                     "tv_split not installed (Debian package xmltv-util)")
class SplitterTest(unittest.TestCase):
    LATIN1 = ("""<?xml version="1.0" encoding="ISO-8859-1"?>
<tv>
  <channel id="a.se"><display-name>Kanal \xc5</display-name></channel>
  <channel id="b.se"><display-name>B</display-name></channel>
  <programme start="20270102200000 +0100" stop="20270102210000 +0100" channel="a.se"><title>F\xf6rsta</title></programme>
  <programme start="20270103060000 +0100" stop="20270103070000 +0100" channel="a.se"><title>Morgon</title></programme>
  <programme start="20270102230000 +0100" stop="20270103003000 +0100" channel="b.se"><title>Sent</title></programme>
</tv>
""").encode("latin-1")
    UTF8 = ("""<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="c.se"><display-name>C \u00e5</display-name></channel>
  <programme start="20270102200000 +0100" stop="20270102210000 +0100" channel="c.se"><title>N\u00e4sta</title></programme>
</tv>
""").encode("utf-8")

    def run_splitter(self, *args, stdin=None):
        return subprocess.run([SPLITTER, *args], input=stdin, capture_output=True)

    def write(self, folder, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_two_encodings_and_stdin_give_the_viewers_layout(self):
        with tempfile.TemporaryDirectory() as work:
            latin1 = self.write(work, "l1.xml", self.LATIN1)
            out = os.path.join(work, "out")
            r = self.run_splitter(latin1, "-", out, stdin=gzip.compress(self.UTF8))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(b"3 channels and 4 day files", r.stdout)
            self.assertEqual(sorted(os.listdir(out)),
                             ["a.se_2027-01-02.xml.gz", "a.se_2027-01-03.xml.gz", "b.se_2027-01-02.xml.gz",
                              "c.se_2027-01-02.xml.gz", "channels.xml.gz"])
            for name in os.listdir(out):
                with open(os.path.join(out, name), "rb") as f:
                    raw = f.read()
                # gzip -n: no name and no time, so the same listings give the same bytes.
                self.assertEqual(raw[3] & 0x08, 0, name)
                self.assertEqual(raw[4:8], b"\0\0\0\0", name)
            # A day is the date of the start as the source writes it; the
            # programme's own element is kept with its encoding.
            day = read_gz(os.path.join(out, "a.se_2027-01-02.xml.gz"))
            self.assertTrue(day.startswith(b'<?xml version="1.0" encoding="ISO-8859-1"?>'))
            self.assertIn(b"F\xf6rsta", day)
            self.assertNotIn(b"Morgon", day)
            channels = ET.fromstring(read_gz(os.path.join(out, "channels.xml.gz")))
            self.assertEqual([(c.get("id"), c.findtext("display-name")) for c in channels.findall("channel")],
                             [("a.se", "Kanal \u00c5"), ("b.se", "B"), ("c.se", "C \u00e5")])
            self.assertEqual(channels.findall("programme"), [])

            # Run again: nothing is rewritten, so Last-Modified stays.
            times = {n: os.stat(os.path.join(out, n)).st_mtime_ns for n in os.listdir(out)}
            time.sleep(0.05)
            r = self.run_splitter(latin1, "-", out, stdin=self.UTF8)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(b"0 files new or changed", r.stdout)
            self.assertEqual({n: os.stat(os.path.join(out, n)).st_mtime_ns for n in os.listdir(out)}, times)

    def test_character_references_reach_the_files_as_characters(self):
        # tv_split would write "&#xE4;" back as "&amp;#xE4;", which reads as
        # it stands; an input merged by tv_cat has them so already.
        fits = self.LATIN1.replace(b"F\xf6rsta", b"V&#xE4;rldens &#38; &amp;#60;hav&#x3E;")
        lacks = self.LATIN1.replace(b"F\xf6rsta", b"V&#xE4;rldens &#8364;")
        for what, data, encoding, title in [
            ("fits ISO-8859-1", fits, b"ISO-8859-1", b"V\xe4rldens &amp; &lt;hav&gt;"),
            ("lacks a character", lacks, b"UTF-8", "V\u00e4rldens \u20ac".encode("utf-8")),
        ]:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "out")
                r = self.run_splitter(self.write(work, "in.xml", data), out)
                self.assertEqual(r.returncode, 0, r.stderr)
                day = read_gz(os.path.join(out, "a.se_2027-01-02.xml.gz"))
                self.assertTrue(day.startswith(b'<?xml version="1.0" encoding="' + encoding + b'"?>'), day[:60])
                self.assertIn(b"<title>" + title + b"</title>", day)
                self.assertNotIn(b"&amp;#", day)

    def test_unusable_input_writes_nothing(self):
        cases = {
            "not tv": b"<html><body>Logga in</body></html>",
            "unsafe id": self.LATIN1.replace(b'"b.se"', b'"../b"'),
            "no programme": b"<tv><channel id='a.se'><display-name>A</display-name></channel></tv>",
            "invalid": self.LATIN1.replace(b'stop="20270102210000 +0100" ', b'stop="morgon" '),
            "cut": self.LATIN1[:-30],
        }
        reason = {
            "not tv": rb"root element is <html>",
            "unsafe id": rb"'\.\./b' cannot name a file",
            "no programme": rb"no programme in the input",
            "invalid": rb"1 of 3 day files do not validate",
            "cut": rb"not well-formed",
        }
        for what, data in cases.items():
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "out")
                r = self.run_splitter(self.write(work, "in.xml", data), out)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertRegex(r.stderr, reason[what])
                self.assertEqual(os.listdir(out) if os.path.exists(out) else [], [])


if __name__ == "__main__":
    unittest.main()
