"""The WebSocket peer of the socket tests, on loopback only: python's
websockets server. Prints the port it listens on, then serves until it is
killed.

  echo [--host H] [--tls CERT KEY]   echoes every message; the text
                                     "fragments" is answered by a text in
                                     three fragments, "big" by a binary
                                     message of 16 MiB, "close:N" by a close
                                     with code N
"""
import asyncio
import ssl
import sys

import websockets


def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


async def handler(ws, path=None):
    try:
        async for message in ws:
            if message == "fragments":
                await ws.send(["al", "pha", "bet"])
            elif message == "big":
                await ws.send(bytes(16 << 20))
            elif isinstance(message, str) and message.startswith("close:"):
                await ws.close(int(message[6:]))
            else:
                await ws.send(message)
    except websockets.ConnectionClosed:
        pass


async def main():
    host = option("--host", "127.0.0.1")
    context = None
    if "--tls" in sys.argv:
        at = sys.argv.index("--tls")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[at + 1], sys.argv[at + 2])
    async with websockets.serve(handler, host, 0, ssl=context, max_size=None) as server:
        port = next(iter(server.sockets)).getsockname()[1]
        print(port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
