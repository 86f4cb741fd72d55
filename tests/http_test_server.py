#!/usr/bin/env python3
"""HTTP server for the download tests.

Listens on port 80 of each --bind address and answers by path; the last path
segment is the file name the client asked for:

  /ok/<name>                       200, body "content of <name>\\n", fixed Last-Modified
  /size/<n>/<name>                 200, n bytes of the test pattern
  /noclen/<n>/<name>               200, n bytes, no Content-Length (ends at close)
  /empty/<name>                    200, empty body
  /cut/<sent>/<claimed>/<name>     Content-Length <claimed>, <sent> bytes, then close
  /lm/<epoch>/<name>               200 with Last-Modified <epoch> (seconds, UTC)
  /nolm/<name>, /badlm/<name>      200 without / with an unreadable Last-Modified
  /lmtext/<text>/<name>            200 with Last-Modified <text> (percent-decoded)
  /status/<code>/<name>            that status
  /redir/<code>/<host>/<rest>      <code> with "Location: http://<host>/<rest>"
  /noloc/<code>/<name>             <code> without Location
  /lowerloc/<host>/<rest>          302 with "location: http://<host>/<rest>"
  /relloc/<rest>                   302 with "Location: /<rest>"
  /httpsloc/<host>/<rest>          302 with "Location: https://<host>/<rest>"
  /contentloc/<host>/<rest>        302 with a Content-Location line before Location

Hostile and broken servers (a stalled connection is held open until the
client gives up):

  /silent/<name>                   reads the request and never answers
  /statusonly/<name>               sends the status line and stops
  /stall/<sent>/<claimed>/<name>   Content-Length <claimed>, <sent> bytes, then stops
  /slow/<pieces>/<ms>/<name>       waits <ms> before the headers and before each of
                                   <pieces> pieces of 1000 bytes (Content-Length given)
  /hugelen/<claimed>/<name>        Content-Length <claimed> (digits as given), 100 bytes
  /badlen/<text>/<name>            Content-Length <text> (percent-decoded), 100 bytes
  /endless/<name>                  no Content-Length, the test pattern until the client
                                   closes (at most 200 MB)
  /gzip/<kind>/<name>              a gzip file of gzip_text(), no Content-Length:
                                   kind whole, cut (the last 100 bytes missing) or
                                   badcrc (its CRC-32 altered)
  /chunked/<kind>/<name>           the same gzip file in 1000-byte chunks: kind whole,
                                   or cut (the connection closed cleanly after the
                                   chunk that precedes the last 2000 bytes); kinds
                                   plain and plaincut send gzip_text() itself
  /trickle/<ms>/<length>/<name>    Content-Length <length>, then one byte every <ms>
  /big/<n>/<name>                  Content-Length <n>, <n> bytes made as they are sent
  /bignoclen/<n>/<name>            the same without Content-Length (ends at close)

Bodies that arrive whole but are no listings file, and a conditional answer:

  /html/<name>                     200, an HTML page
  /channels/<count>/<name>         200, a gzip channel list of <count> channels
  /nottv/<name>                    200, a well-formed gzip document whose root is not tv
  /ims/<epoch>/<name>              Last-Modified <epoch>; 304 without a body when
                                   If-Modified-Since is that date or later, else 200
  /mixed/<name>                    by the name's start: size-<n>.* as /tv/size/<n>/,
                                   missing* 404, page* /html/, old* /tv/lm/1000000000/,
                                   silent* /silent/, channels* /channels/2/,
                                   trickle* /tv/trickle/20000/2000/, else /tv/ok/

Path prefixes, before any route:

  tv/    a body that is made (the ok, lm, size ... routes) is an XMLTV document:
         "<tv>" + text + "</tv>\n" for a text, and for n bytes of pattern n bytes
         of "<tv>" + letters + "</tv>" (tv_pattern)
  ka/    the response keeps the connection open for the next request

Each connection gets a number, counted from 1 per server process.

Answers that are no listings file, though sent as one (200):

  /loginpage/<name>                a login portal's HTML page, no Last-Modified
  /emptytv/<name>                  a gzip channel list "<tv></tv>" without a channel,
                                   Last-Modified the present

--blackhole <address> listens on port 80 of that address with a full accept
queue, so that connection requests to it are dropped unanswered.

Each request is appended to --log as "=== <address> #<connection>\\r\\n" and the
raw request line and header lines as received. --start runs the server in the background
(pidfile) and returns once every address listens; --stop ends it.
"""

import argparse
import email.utils
import http
import os
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse
import zlib

FIXED_LAST_MODIFIED = 1112011200  # Mon, 28 Mar 2005 12:00:00 GMT


def pattern(n):
    return bytes((i * 31 + 7) & 0xFF for i in range(n))


def gzip_text():
    """About 60 KB of schedule-like text; the download test builds the same."""
    return b"<tv>\n" + b"".join(b"<programme n=\"%d\"><title>Nyheter %d</title></programme>\n" % (i, i * 7 % 1000)
                                for i in range(1200)) + b"</tv>\n"


def gzip_of(data):
    packer = zlib.compressobj(6, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    return packer.compress(data) + packer.flush()


def gzip_file():
    return gzip_of(gzip_text())


def tv_pattern(n):
    """n bytes of an XMLTV document (a plain pattern below its 9 bytes of tags)."""
    if n < 9:
        return pattern(n)
    return b"<tv>" + bytes(97 + (i * 7) % 26 for i in range(n - 9)) + b"</tv>"


def tv_text(text):
    return b"<tv>" + text.replace(b"&", b"&amp;").replace(b"<", b"&lt;") + b"</tv>\n"


def channel_list(count):
    channels = b"".join(b'<channel id="k%d.se"><display-name>K %d</display-name></channel>\n' % (i, i)
                        for i in range(count))
    return gzip_of(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<tv>' + channels + b"</tv>\n")


HTML_PAGE = (b"<!DOCTYPE html>\n<html><head><title>V\xe4lkommen</title></head>\n"
             b"<body><p>Sidan finns inte h\xe4r.<br></p></body></html>\n")
NOT_TV = gzip_of(b'<?xml version="1.0"?>\n<rss version="2.0"><channel><title>Nyheter</title>'
                 b"<item><title>x</title></item></channel></rss>\n")


ENDLESS_LIMIT = 200 * 1000 * 1000

LOGIN_PAGE = (b"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Logga in</title></head>\n"
              b"<body><h1>V\xc3\xa4lkommen</h1><form action=\"/login\" method=\"post\"><input name=\"rum\">"
              b"<button>Logga in</button></form></body></html>\n")


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        connection = self.server.next_connection()
        while True:
            raw = bytearray()
            while True:
                line = self.rfile.readline(65537)
                if not line:
                    break
                raw += line
                if line in (b"\r\n", b"\n"):
                    break
            if not raw:
                return
            self.server.record(raw, connection)
            self.raw_request = bytes(raw)
            self.keep = False
            self.tv = False
            try:
                target = raw.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
            except IndexError:
                self.respond(400, b"")
                return
            self.route(target.split("?", 1)[0].lstrip("/").split("/"))
            if not self.keep:
                return

    def request_header(self, name):
        for line in self.raw_request.split(b"\r\n")[1:]:
            key, _, value = line.partition(b":")
            if key.strip().lower() == name.lower().encode():
                return value.strip().decode("latin-1")
        return None

    def pattern(self, n):
        return tv_pattern(n) if self.tv else pattern(n)

    def text(self, text):
        return tv_text(text) if self.tv else text

    def respond(self, code, body, headers=(), length=None, sent=None):
        phrase = http.HTTPStatus(code).phrase if code in http.HTTPStatus._value2member_map_ else "Status"
        out = bytearray(b"HTTP/1.1 %d %s\r\n" % (code, phrase.encode()))
        out += b"Date: " + email.utils.formatdate(time.time(), usegmt=True).encode() + b"\r\n"
        for name, value in headers:
            out += name.encode("latin-1") + b": " + value.encode("latin-1") + b"\r\n"
        if length is None:
            length = len(body)
        if length is not False:
            out += b"Content-Length: %d\r\n" % length
        out += b"\r\n" if self.keep else b"Connection: close\r\n\r\n"
        out += body if sent is None else body[:sent]
        self.wfile.write(bytes(out))
        self.wfile.flush()

    def hold(self):
        """Keeps the connection open, sending nothing, until the client closes it."""
        self.request.settimeout(300)
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def head(self, extra=b""):
        end = b"\r\n" if self.keep else b"Connection: close\r\n\r\n"
        return b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + extra + end

    def endless(self):
        piece = pattern(65536)
        self.raw(self.head())
        sent = 0
        try:
            while sent < ENDLESS_LIMIT:
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass

    def chunked(self, kind):
        data = gzip_text() if kind.startswith("plain") else gzip_file()
        pieces = [data[i:i + 1000] for i in range(0, len(data), 1000)]
        out = bytearray(self.head(b"Transfer-Encoding: chunked\r\n"))
        kept = b""
        for piece in pieces:
            if kind.endswith("cut") and len(kept) + len(piece) > len(data) - 2000:
                break
            kept += piece
            out += b"%x\r\n" % len(piece) + piece + b"\r\n"
        if not kind.endswith("cut"):
            out += b"0\r\n\r\n"
        self.raw(bytes(out))

    def gzip(self, kind):
        data = gzip_file()
        if kind == "cut":
            data = data[:-100]
        elif kind == "badcrc":
            data = data[:-8] + bytes([data[-8] ^ 1]) + data[-7:]
        self.raw(self.head() + data)

    def trickle(self, pause, length):
        body = self.pattern(length)
        self.raw(self.head(b"Content-Length: %d\r\n" % length))
        try:
            for i in range(length):
                time.sleep(pause)
                self.raw(body[i:i + 1])
        except OSError:
            pass

    def big(self, n, announce):
        self.raw(self.head(b"Content-Length: %d\r\n" % n if announce else b""))
        piece = pattern(1 << 16)
        sent = 0
        try:
            while sent < n:
                count = min(len(piece), n - sent)
                self.wfile.write(piece[:count])
                sent += count
        except OSError:
            pass

    def if_modified_since(self, epoch, name):
        since = self.request_header("If-Modified-Since")
        try:
            since_epoch = email.utils.parsedate_to_datetime(since).timestamp() if since else None
        except (TypeError, ValueError):
            since_epoch = None
        if since_epoch is not None and since_epoch >= epoch:
            self.respond(304, b"", [("Last-Modified", email.utils.formatdate(epoch, usegmt=True))], length=False)
        else:
            self.ok(self.text(b"fresh " + name.encode("latin-1") + b"\n"), last_modified=epoch)

    def mixed(self, name):
        self.tv = True
        if name.startswith("size-"):
            self.ok(self.pattern(int(name[5:].split(".")[0])))
        elif name.startswith("missing"):
            self.respond(404, b"not found\n")
        elif name.startswith("page"):
            self.respond(200, HTML_PAGE, [("Content-Type", "text/html; charset=iso-8859-1")])
        elif name.startswith("old"):
            self.ok(self.text(b"fresh " + name.encode("latin-1") + b"\n"), last_modified=1000000000)
        elif name.startswith("silent"):
            self.hold()
        elif name.startswith("channels"):
            self.ok(channel_list(2))
        elif name.startswith("trickle"):
            self.trickle(20, 2000)
        else:
            self.ok(self.text(b"content of " + name.encode("latin-1") + b"\n"))

    def ok(self, body, last_modified=FIXED_LAST_MODIFIED, **kw):
        headers = [("Content-Type", "application/octet-stream")]
        if last_modified is not None:
            headers.append(("Last-Modified", email.utils.formatdate(last_modified, usegmt=True)))
        self.respond(200, body, headers, **kw)

    def redirect(self, code, headers):
        self.respond(code, b"<html>moved</html>", [("Content-Type", "text/html")] + headers)

    def route(self, seg):
        while len(seg) > 1 and seg[0] in ("tv", "ka"):
            if seg[0] == "tv":
                self.tv = True
            else:
                self.keep = True
            seg = seg[1:]
        kind, args = seg[0], seg[1:]
        name = args[-1] if args else ""
        try:
            if kind == "ok":
                self.ok(self.text(b"content of " + name.encode("latin-1") + b"\n"))
            elif kind == "size":
                self.ok(self.pattern(int(args[0])))
            elif kind == "noclen":
                self.keep = False
                self.ok(self.pattern(int(args[0])), length=False)
            elif kind == "empty":
                self.ok(b"")
            elif kind == "cut":
                self.keep = False
                self.ok(self.pattern(int(args[1])), sent=int(args[0]))
            elif kind == "lm":
                self.ok(self.text(b"fresh " + name.encode("latin-1") + b"\n"), last_modified=int(args[0]))
            elif kind == "nolm":
                self.ok(self.text(b"fresh " + name.encode("latin-1") + b"\n"), last_modified=None)
            elif kind == "badlm":
                self.respond(200, self.text(b"fresh " + name.encode("latin-1") + b"\n"),
                             [("Last-Modified", "not a date")])
            elif kind == "lmtext":
                text = urllib.parse.unquote(args[0], encoding="latin-1")
                self.respond(200, self.text(b"fresh " + name.encode("latin-1") + b"\n"), [("Last-Modified", text)])
            elif kind == "mixed":
                self.mixed(name)
            elif kind == "ims":
                self.if_modified_since(int(args[0]), name)
            elif kind == "html":
                self.respond(200, HTML_PAGE, [("Content-Type", "text/html; charset=iso-8859-1")])
            elif kind == "channels":
                self.ok(channel_list(int(args[0])))
            elif kind == "nottv":
                self.ok(NOT_TV)
            elif kind == "trickle":
                self.trickle(int(args[0]) / 1000.0, int(args[1]))
            elif kind == "big":
                self.big(int(args[0]), True)
            elif kind == "bignoclen":
                self.big(int(args[0]), False)
            elif kind == "status":
                self.respond(int(args[0]), b"status page\n", [("Content-Type", "text/plain")])
            elif kind == "redir":
                self.redirect(int(args[0]), [("Location", "http://%s/%s" % (args[1], "/".join(args[2:])))])
            elif kind == "noloc":
                self.redirect(int(args[0]), [])
            elif kind == "lowerloc":
                self.redirect(302, [("location", "http://%s/%s" % (args[0], "/".join(args[1:])))])
            elif kind == "relloc":
                self.redirect(302, [("Location", "/" + "/".join(args))])
            elif kind == "httpsloc":
                self.redirect(302, [("Location", "https://%s/%s" % (args[0], "/".join(args[1:])))])
            elif kind == "contentloc":
                self.redirect(302, [("Content-Location", "http://%s/status/404/wrong" % args[0]),
                                    ("Location", "http://%s/%s" % (args[0], "/".join(args[1:])))])
            elif kind == "silent":
                self.hold()
            elif kind == "statusonly":
                self.raw(b"HTTP/1.1 200 OK\r\n")
                self.hold()
            elif kind == "stall":
                self.raw(self.head(b"Content-Length: %d\r\n" % int(args[1])) + pattern(int(args[0])))
                self.hold()
            elif kind == "slow":
                pieces, pause = int(args[0]), int(args[1]) / 1000.0
                time.sleep(pause)
                self.raw(self.head(b"Content-Length: %d\r\n" % (pieces * 1000)))
                body = self.pattern(pieces * 1000)
                for i in range(pieces):
                    time.sleep(pause)
                    self.raw(body[i * 1000:(i + 1) * 1000])
            elif kind == "hugelen":
                self.raw(self.head(b"Content-Length: %s\r\n" % args[0].encode("latin-1")) + self.pattern(100))
            elif kind == "badlen":
                text = urllib.parse.unquote(args[0], encoding="latin-1")
                self.raw(self.head(b"Content-Length: %s\r\n" % text.encode("latin-1")) + self.pattern(100))
            elif kind == "endless":
                self.endless()
            elif kind == "gzip":
                self.gzip(args[0])
            elif kind == "chunked":
                self.chunked(args[0])
            elif kind == "loginpage":
                self.respond(200, LOGIN_PAGE, [("Content-Type", "text/html; charset=utf-8")])
            elif kind == "emptytv":
                packer = zlib.compressobj(6, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
                self.ok(packer.compress(b"<?xml version=\"1.0\"?>\n<tv></tv>\n") + packer.flush(),
                        last_modified=int(time.time()))
            else:
                self.respond(404, b"not found\n")
        except (ValueError, IndexError):
            self.respond(400, b"bad test path\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, address, log):
        super().__init__((address, 80), Handler)
        self.address = address
        self.log = log

    def next_connection(self):
        return self.log.next_connection()

    def record(self, raw, connection):
        self.log.write(b"=== %s #%d\r\n" % (self.address.encode(), connection) + bytes(raw))


class Log:
    def __init__(self, path):
        self.file = open(path, "wb")
        self.lock = threading.Lock()
        self.connections = 0

    def next_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def write(self, data):
        with self.lock:
            self.file.write(data)
            self.file.flush()


class BlackHole:
    """A listener that never accepts, its queue filled by connections of its
    own: the kernel then drops every further connection request unanswered,
    as a firewall would."""

    def __init__(self, address):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 80))
        self.listener.listen(0)
        self.fillers = []
        for _ in range(2):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex((address, 80))
            self.fillers.append(filler)
        time.sleep(0.2)


def open_servers(addresses, blackholes, log_path):
    log = Log(log_path)
    return [Server(a, log) for a in addresses], [BlackHole(a) for a in blackholes]


def serve(addresses, blackholes, log_path):
    servers, holes = open_servers(addresses, blackholes, log_path)
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    servers[0].serve_forever()


def listening(address):
    try:
        with socket.create_connection((address, 80), timeout=0.5):
            return True
    except OSError:
        return False


def dropping(address):
    """True when a connection request to the address gets no answer at all."""
    try:
        with socket.create_connection((address, 80), timeout=0.5):
            return False
    except socket.timeout:
        return True
    except OSError:
        return False


def running(pid):
    # A daemon that has ended may linger as a zombie until init reaps it.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop(pidfile):
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(50):
            if not running(pid):
                break
            time.sleep(0.1)
    except ProcessLookupError:
        pass
    try:
        os.unlink(pidfile)
    except OSError:
        pass


def start(addresses, blackholes, pidfile, log_path):
    stop(pidfile)
    ready_r, ready_w = os.pipe()
    if os.fork() == 0:
        os.close(ready_r)
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            servers, holes = open_servers(addresses, blackholes, log_path)
        except OSError as e:
            os.write(ready_w, ("error: %s" % e).encode())
            os._exit(1)
        with open(pidfile, "w") as f:
            f.write("%d\n" % os.getpid())
        os.write(ready_w, b"ok")
        os.close(ready_w)
        for s in servers[1:]:
            threading.Thread(target=s.serve_forever, daemon=True).start()
        servers[0].serve_forever()
        os._exit(0)
    os.close(ready_w)
    answer = os.read(ready_r, 1000).decode()
    if answer != "ok":
        print(answer or "server did not start", file=sys.stderr)
        return 1
    for address in addresses:
        if not listening(address):
            print("no answer on %s:80" % address, file=sys.stderr)
            stop(pidfile)
            return 1
    for address in blackholes:
        if not dropping(address):
            print("connection requests to %s:80 are not dropped" % address, file=sys.stderr)
            stop(pidfile)
            return 1
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bind", action="append", help="address to listen on (port 80); repeatable")
    p.add_argument("--blackhole", action="append", default=[],
                   help="address whose port 80 drops connection requests; repeatable")
    p.add_argument("--log", help="file the requests are written to")
    p.add_argument("--pidfile", help="with --start or --stop")
    g = p.add_mutually_exclusive_group()
    g.add_argument("--start", action="store_true", help="run in the background")
    g.add_argument("--stop", action="store_true", help="end the background server")
    a = p.parse_args()
    if not a.stop and not (a.bind and a.log):
        p.error("--bind and --log are needed to serve")
    if a.start or a.stop:
        if not a.pidfile:
            p.error("--start and --stop need --pidfile")
        if a.stop:
            stop(a.pidfile)
            return 0
        return start(a.bind, a.blackhole, a.pidfile, a.log)
    serve(a.bind, a.blackhole, a.log)
    return 0


if __name__ == "__main__":
    sys.exit(main())
