#!/usr/bin/env python3
"""The WebSocket bridge the door server's web callers are measured against:
Python websockets on HOST (a free port, printed on standard output), each
caller's connection relayed to a `cat BANNER -` of its own, so the banner is
the caller's first text and every byte after it comes back.

Usage: ws_bridge.py HOST BANNER"""
import asyncio
import sys

import websockets

HOST, BANNER = sys.argv[1], sys.argv[2]


async def caller(ws, *_):
    cat = await asyncio.create_subprocess_exec("cat", BANNER, "-", stdin=asyncio.subprocess.PIPE,
                                               stdout=asyncio.subprocess.PIPE)

    async def to_caller():
        while True:
            chunk = await cat.stdout.read(65536)
            if not chunk:
                break
            await ws.send(chunk)

    sending = asyncio.create_task(to_caller())
    try:
        async for message in ws:
            cat.stdin.write(message if isinstance(message, bytes) else message.encode())
            await cat.stdin.drain()
    except websockets.ConnectionClosed:
        pass
    finally:
        sending.cancel()
        cat.stdin.close()
        if cat.returncode is None:
            cat.kill()
        await cat.wait()


async def main():
    async with websockets.serve(caller, HOST, 0, compression=None, max_queue=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
