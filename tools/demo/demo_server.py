#!/usr/bin/env python3
"""The demo FTP server that tools/run.sh starts beside the program.

demo_server.py ROOT PORT_FILE [PREFERRED_PORT [CERTIFICATE KEY]]

Fills ROOT with a small sample tree and serves it with pyftpdlib on
127.0.0.1, user "demo", password "demo". It listens on PREFERRED_PORT when
that port is free, else on any free port, and writes the port it got to
PORT_FILE once it accepts connections. Given a certificate and its key (PEM
files), it offers explicit TLS (AUTH TLS) with them.
"""
import logging
import os
import struct
import sys
import zlib

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

USER = "demo"
PASSWORD = "demo"


def png(width, height, rgb):
    """A small one-colour PNG picture."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height))
            + chunk(b"IEND", b""))


SAMPLE = {
    "Léeme primero.txt": (
        "Servidor de demostración de FTP Quindo.\n\n"
        "Entra en un directorio con doble clic y vuelve con el botón \"...\".\n"
        "Selecciona ficheros y pásalos de un lado a otro con las flechas,\n"
        "o arrástralos a la otra lista o a la papelera.\n").encode(),
    "presupuesto 2024.csv": "concepto;importe\nalquiler;650\nluz;48,30\n".encode(),
    "documentos/carta de presentación.txt": "Estimada señora:\n\nLe escribo para...\n".encode(),
    "documentos/notas.txt": "- comprar café\n- llamar a Begoña\n".encode(),
    "imágenes/logotipo rojo.png": png(32, 32, (128, 0, 0)),
    "imágenes/cielo.png": png(64, 16, (90, 160, 230)),
    "datos binarios/muestra.bin": bytes(range(256)) * 16,
    "Mis Descargas/": None,
}


def make_tree(root):
    for relative, content in SAMPLE.items():
        path = os.path.join(root, relative)
        if content is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)


def listen(handler, preferred):
    try:
        return FTPServer(("127.0.0.1", preferred), handler)
    except OSError:
        return FTPServer(("127.0.0.1", 0), handler)


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    preferred = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3].isdigit() else 0
    make_tree(root)
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, root, perm="elradfmwMT")
    if len(sys.argv) > 5:
        from pyftpdlib.handlers import TLS_FTPHandler
        class Handler(TLS_FTPHandler):
            certfile = sys.argv[4]
            keyfile = sys.argv[5]
    else:
        class Handler(FTPHandler):
            pass
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    server = listen(Handler, preferred)
    # Written whole and renamed, so the reader never sees half a number.
    with open(port_file + ".part", "w") as out:
        out.write(str(server.socket.getsockname()[1]))
    os.rename(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
