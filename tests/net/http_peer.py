"""An HTTP server on 127.0.0.1 for the HTTP client's tests and benchmark.

    http_peer.py [--port N] [--tls CERT KEY]

Prints the port it listens on (-1 when it cannot take the port asked for) as the first line of its output and serves until its input closes (or it is
killed). Paths:
    /plain            200, "hello world", with Content-Length
    /chunked          200, a body in several chunks;  /chunked?n=N: N bytes in chunks of 64 KiB
    /nolength?n=N     200, N bytes (the letters and digits repeated), no Content-Length, closed after
    /length?n=N       200, N bytes with Content-Length
    /bytes?hex=H      200, the bytes written in hex by H
    /lie              200, Content-Length 1000000000 but 5 bytes, then the connection closes
    /short?n=N&claim=M  200, Content-Length M but N bytes, then the connection closes
    /empty            204, no body
    /repeat           200, the header "X-Twice" twice ("first", then "second")
    /echo             any method: "METHOD|Content-Type|Content-Length|X-Extra|body"
    /headers          any method: the request's header lines as received, "Name: value" each on a line
    /redirect         302 to /plain;  /redirect303: 303 to /echo
    /status?code=C    C with the body "status C"
    /wait?ms=M        waits M milliseconds, then 200 "waited"
    /slow?n=N         N bytes with Content-Length, sent in ten pieces 100 ms apart
    /big?n=N          N bytes with Content-Length, sent from one block (benchmark)
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


def pattern(n):
    block = b"abcdefghijklmnopqrstuvwxyz0123456789"
    return (block * (n // len(block) + 1))[:n]


BIG = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if path == "/plain":
            self.send_body(200, b"hello world", [("Content-Type", "text/plain")])
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            pieces = (b"first,", b"second,", b"third")
            if "n" in query:
                n = int(query["n"])
                if n not in BIG:
                    BIG[n] = pattern(n)
                data = memoryview(BIG[n])
                pieces = [data[at:at + 65536] for at in range(0, len(data), 65536)]
            for piece in pieces:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(pattern(int(query.get("n", "0"))))
            self.close_connection = True
        elif path == "/length":
            self.send_body(200, pattern(int(query.get("n", "0"))))
        elif path == "/bytes":
            self.send_body(200, bytes.fromhex(query.get("hex", "")))
        elif path == "/lie":
            self.send_response(200)
            self.send_header("Content-Length", "1000000000")
            self.end_headers()
            self.wfile.write(b"short")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", query.get("claim", "0"))
            self.end_headers()
            self.wfile.write(pattern(int(query.get("n", "0"))))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/empty":
            self.send_response(204)
            self.end_headers()
        elif path == "/repeat":
            self.send_body(200, b"twice", [("X-Twice", "first"), ("X-Twice", "second")])
        elif path == "/echo":
            text = "|".join([self.command, self.headers.get("Content-Type", "-"),
                             self.headers.get("Content-Length", "-"), self.headers.get("X-Extra", "-")])
            self.send_body(200, text.encode() + b"|" + body)
        elif path == "/headers":
            lines = "".join("%s: %s\n" % (name, value) for name, value in self.headers.items())
            self.send_body(200, lines.encode())
        elif path == "/redirect":
            self.send_body(302, b"moved", [("Location", "/plain")])
        elif path == "/redirect303":
            self.send_body(303, b"see other", [("Location", "/echo")])
        elif path == "/status":
            code = int(query.get("code", "200"))
            self.send_body(code, b"status %d" % code)
        elif path == "/wait":
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            self.send_body(200, b"waited")
        elif path == "/slow":
            data = pattern(int(query.get("n", "0")))
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = max(1, len(data) // 10)
            for at in range(0, len(data), step):
                self.wfile.write(data[at:at + step])
                self.wfile.flush()
                time.sleep(0.1)
        elif path == "/big":
            n = int(query.get("n", "0"))
            if n not in BIG:
                BIG[n] = pattern(n)
            self.send_body(200, BIG[n])
        else:
            self.send_body(404, b"not found")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "11")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = sys.argv[1:]
    port = 0
    if args[:1] == ["--port"]:
        port, args = int(args[1]), args[2:]
    try:
        server = Server(("127.0.0.1", port), Handler)
    except OSError:
        print(-1, flush=True)
        return
    if len(args) >= 3 and args[0] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[1], args[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # until the test closes our input


if __name__ == "__main__":
    main()
