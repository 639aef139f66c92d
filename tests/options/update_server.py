#!/usr/bin/env python3
"""A local HTTP server for the update tests: serves one folder on 127.0.0.1 and prints its port.

  /PATH            the file, with Content-Length
  /nolength/PATH   the file without Content-Length (the connection's end closes the body)
  /slow/PATH       the file with Content-Length, 1 KiB at once, then 64 bytes every 0.1 s
  /stall/PATH      the headers with Content-Length, then nothing for 30 s
  /huge/PATH       a Content-Length of a terabyte, then the file
  /to-file/PATH    a redirect to file:///etc/passwd
  /to-ftp/PATH     a redirect to ftp://127.0.0.1/PATH
  /to-http/PATH    a redirect to /PATH on this server
"""
import http.server
import os
import sys
import time

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        mode, path = "", self.path.split("?", 1)[0]
        for prefix in ("/nolength/", "/slow/", "/stall/", "/huge/", "/to-file/", "/to-ftp/", "/to-http/"):
            if path.startswith(prefix):
                mode, path = prefix.strip("/"), "/" + path[len(prefix):]
        redirects = {"to-file": "file:///etc/passwd", "to-ftp": "ftp://127.0.0.1" + path, "to-http": path}
        if mode in redirects:
            self.send_response(302)
            self.send_header("Location", redirects[mode])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if not local.startswith(os.path.abspath(ROOT)) or not os.path.isfile(local):
            self.send_error(404)
            return
        with open(local, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "huge":
            self.send_header("Content-Length", str(1 << 40))
        elif mode != "nolength":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if mode == "stall":
                self.wfile.flush()
                time.sleep(30)
            elif mode == "slow":
                self.wfile.write(body[:1024])
                self.wfile.flush()
                for i in range(1024, len(body), 64):
                    time.sleep(0.1)
                    self.wfile.write(body[i:i + 64])
                    self.wfile.flush()
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
