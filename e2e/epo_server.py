#!/usr/bin/env python3
"""A small EPO file server for the end-to-end tests, on 127.0.0.1 only.

Prints its port on the first line of standard output and serves until it is
killed or its standard input closes. The first path segment chooses what it
does; the file name chooses the size (a name with "14" is the 14-day file):

  /ok/...       the whole file: 60-byte records, each starting with the GPS
                hour of its six-hour set (three bytes, little-endian), from
                the current set on
  /missing/...  404            /error/...  500
  /loop/...     a redirect to itself
  /short/...    one byte less  /long/...   one byte more
  /slow/...     the headers and a few bytes, then nothing
  /cookie/...   sets a cookie and redirects to /echo/...
  /echo/...     the request's header lines as the body
"""
import http.server
import os
import sys
import threading
import time

GPS_EPOCH_UNIX = 315964800
SET_SIZE = 1920
RECORD = 60


def epo_file(size):
    hour = (int(time.time()) - GPS_EPOCH_UNIX) // 3600
    hour -= hour % 6
    out = bytearray()
    for r in range(size // RECORD):
        set_hour = hour + 6 * (r // 32)
        record = bytearray(((r % 250) + 1,) * RECORD)
        record[0:3] = set_hour.to_bytes(3, "little")
        out += record
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        parts = self.path.split("/")
        mode = parts[1] if len(parts) > 1 else ""
        size = 107520 if "14" in parts[-1] else 53760
        if mode == "ok":
            self.send_body(200, epo_file(size))
        elif mode == "missing":
            self.send_body(404, b"no such file")
        elif mode == "error":
            self.send_body(500, b"broken")
        elif mode == "loop":
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "short":
            self.send_body(200, epo_file(size)[:-1])
        elif mode == "long":
            self.send_body(200, epo_file(size) + b"\0")
        elif mode == "cookie":
            self.send_response(302)
            self.send_header("Set-Cookie", "session=abc; Path=/")
            self.send_header("Location", "/echo/" + "/".join(parts[2:]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "echo":
            self.send_body(200, str(self.headers).encode("latin-1"))
        elif mode == "slow":
            self.send_body(200, epo_file(size)[:1000], length=size)
            time.sleep(60)
        else:
            self.send_body(404, b"")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        sys.stdin.read()
    except Exception:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
