#!/usr/bin/python3
# Verdicts of h11 (a well-kept HTTP/1.1 parser in Python) on requests, one hex-encoded request
# per line of the input file. For each it prints one line: "complete CONSUMED BODYHEX" for a
# first request that is complete (CONSUMED bytes long), "more" when it needs more bytes, or
# "error" when h11 refuses it.
import sys

import h11


def verdict(data):
    conn = h11.Connection(h11.SERVER, max_incomplete_event_size=16 * 1024)
    conn.receive_data(data)
    body = b""
    try:
        while True:
            event = conn.next_event()
            if event is h11.NEED_DATA:
                return "more"
            if isinstance(event, h11.Data):
                body += event.data
            elif isinstance(event, h11.EndOfMessage):
                rest, _ = conn.trailing_data
                return "complete %d %s" % (len(data) - len(rest), body.hex())
            elif event is h11.PAUSED:
                return "more"
    except h11.RemoteProtocolError:
        return "error"


with open(sys.argv[1]) as cases:
    out = [verdict(bytes.fromhex(line.strip())) for line in cases]
sys.stdout.write("\n".join(out) + "\n")
