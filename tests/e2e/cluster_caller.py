"""Callers through the balancer, run on a caller host of clusterlib: COUNT
callers at once, each logging in and filing one order whose description's
first line is "TAG-<i>", pausing PAUSE seconds between the lines it types;
caller i starts SPREAD * i / COUNT seconds after START_AFTER.
One JSON object per caller on standard output: its tag, how far it got
("saved", "told" it is kept,
"not filed", "dropped", "refused", "stuck"), the seconds from connecting to the
name prompt, and the last text it saw.

Usage: cluster_caller.py ADDRESS PORT COUNT TAG PAUSE START_AFTER SPREAD"""
import asyncio
import json
import sys
import time

PROMPT = b"your name or alias, please: "
SAVED = b"Message(s) Saved!"
KEPT = b"Your Order Is Kept"
NOT_FILED = b"Your Order Could Not Be Filed"
STEP_TIMEOUT = 90


class Dropped(Exception):
    pass


async def until(reader, needles, seen):
    async def read():
        while not any(n in seen for n in needles):
            chunk = await reader.read(65536)
            if not chunk:
                raise Dropped()
            seen.extend(chunk)
        return next(n for n in needles if n in seen)
    found = await asyncio.wait_for(read(), STEP_TIMEOUT)
    del seen[:seen.index(found) + len(found)]
    return found


async def caller(address, port, tag, pause, delay):
    result = {"tag": tag, "outcome": "dropped", "prompt_seconds": None, "last": ""}
    seen = bytearray()
    writer = None
    await asyncio.sleep(delay)
    try:
        started = time.monotonic()
        reader, writer = await asyncio.open_connection(address, port)
        await until(reader, [PROMPT], seen)
        result["prompt_seconds"] = time.monotonic() - started
        writer.write(tag.encode() + b"\r")
        if await until(reader, [b"Choice", b"busy"], seen) == b"busy":
            result["outcome"] = "refused"
            return result
        for key, needle in ((b"1", b"Enter Number"), (b"1\r", b"Write Order To"), (b"y", b"Enter Description")):
            writer.write(key)
            await until(reader, [needle], seen)
        for line in (tag, "a dragon over the hills", "in blue and gold"):
            writer.write(line.encode() + b"\r")
            await asyncio.sleep(pause)
        writer.write(b"\r")
        await until(reader, [b"Save this order"], seen)
        writer.write(b"Y")
        # Saved, or told the order is kept (the area could not be had in time).
        found = await until(reader, [SAVED, KEPT, NOT_FILED], seen)
        result["outcome"] = {SAVED: "saved", KEPT: "told", NOT_FILED: "not filed"}[found]
        writer.write(b" ")
        await asyncio.sleep(0.2)
        writer.write(b"2")
    except (Dropped, ConnectionError, OSError):
        pass
    except asyncio.TimeoutError:
        result["outcome"] = "stuck"
    finally:
        result["last"] = bytes(seen[-200:]).decode("cp437")
        if writer is not None:
            writer.close()
    return result


async def main():
    address, port, count, tag, pause, start_after, spread = sys.argv[1:8]
    await asyncio.sleep(float(start_after))
    count = int(count)
    results = await asyncio.gather(*(caller(address, int(port), "%s-%d" % (tag, i), float(pause),
                                            float(spread) * i / count) for i in range(count)))
    for result in results:
        print(json.dumps(result))


asyncio.run(main())
