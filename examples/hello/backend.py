#!/usr/bin/env python3
"""Usage: backend.py FOLDER

The sample game's back end, on loopback: the packages in FOLDER, the version service, and a game server for TCP and
UDP. Prints its web address once it listens.
"""

import functools
import http.server
import itertools
import json
import signal
import socketserver
import struct
import sys
import threading

HOST = "127.0.0.1"
VERSION = 101
FLAG = 0x5A3C
KEY = b"hello"  # The client's "publicKey".
ANSWERS = {"ping".encode(): "pong".encode(), "你好".encode(): "欢迎".encode()}


def scramble(data, code):
    return bytes(byte ^ key ^ (code & 0xFF) for byte, key in zip(data, itertools.cycle(KEY)))


def answer_frames(reader, writer):
    while len(header := reader.read(10)) == 10:
        message, length, code = struct.unpack(">2xHIH", scramble(header, FLAG))
        answer = ANSWERS.get(scramble(reader.read(length), code), b"?")
        header = struct.pack("<H", FLAG) + struct.pack(">HIH", message, len(answer), code)
        writer.write(scramble(header, FLAG) + scramble(answer, code))


class TcpHandler(socketserver.StreamRequestHandler):
    def handle(self):
        answer_frames(self.rfile, self.wfile)


class UdpHandler(socketserver.DatagramRequestHandler):
    def handle(self):
        answer_frames(self.rfile, self.wfile)


class WebHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # Lets the client reuse its connections.
    disable_nagle_algorithm = True

    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        if self.path != "/login/version":
            return self.send_error(404)
        body = json.dumps({"rcode": 0, "resver": VERSION, "other": json.dumps(self.server.game_address)}).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


def serve(kind, handler):
    server = kind((HOST, 0), handler)
    server.daemon_threads = True
    server.handle_error = lambda *_: None  # A client may go away at any moment.
    threading.Thread(target=server.serve_forever, args=[0.05], daemon=True).start()
    return server


def start(folder, web_handler=WebHandler):
    """Returns the web, TCP and UDP servers, which run on threads of their own."""
    tcp = serve(socketserver.ThreadingTCPServer, TcpHandler)
    udp = serve(socketserver.UDPServer, UdpHandler)
    web = serve(socketserver.ThreadingTCPServer, functools.partial(web_handler, directory=folder))
    web.game_address = {"host": HOST, "tcpPort": tcp.server_address[1], "udpPort": udp.server_address[1]}
    web.url = f"http://{HOST}:{web.server_address[1]}"
    return web, tcp, udp


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    print(start(sys.argv[1])[0].url, flush=True)
    signal.pause()
