"""A time-stamp server (RFC 3161 over HTTP) for tests, answering with `openssl ts -reply`.

    time_stamp_server.py CONFIG PORT-FILE

CONFIG is an openssl configuration whose [tsa] section names the server's certificate and
key; the server listens on a free port of 127.0.0.1, writes the port's number to PORT-FILE
and answers every POSTed time-stamp request until it is ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.NamedTemporaryFile() as query, tempfile.NamedTemporaryFile() as reply:
            query.write(request)
            query.flush()
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query.name,
                                   "-out", reply.name], capture_output=True)
            answer = reply.read()
        if made.returncode != 0 or not answer:
            self.send_error(500, made.stderr.decode(errors="replace")[:200])
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
# Written under another name and renamed, so that a port file that exists is complete.
with open(port_file + ".partial", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".partial", port_file)
server.serve_forever()
