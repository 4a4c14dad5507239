#!/usr/bin/env python3
# Measures how often three short envelopes sent 1 ms apart reach a peer glued into one
# read, with and without TCP_NODELAY, against a peer that delays its acknowledgements
# (as Windows and Linux receivers do when they have nothing to answer). Loopback only;
# run it inside a private namespace: unshare --net sh -c "ip link set lo up; bench/link-nodelay.py"
import socket, threading, time, sys
def run(nodelay, rounds=150):
    srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
    reads = []
    def peer():
        c, _ = srv.accept()
        while True:
            c.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 0)
            d = c.recv(65536)
            c.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 0)
            if not d: break
            reads.append(d)
    t = threading.Thread(target=peer); t.start()
    s = socket.create_connection(srv.getsockname())
    if nodelay: s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for i in range(rounds):
        s.send(b'/*kvt*/:\r\nA'); time.sleep(0.001)
        s.send(b'/*kvt*/:\r\nB'); time.sleep(0.001)
        s.send(b'/*kvt*/:\r\nC'); time.sleep(0.03)
    s.close(); t.join()
    glued = sum(1 for r in reads if r.count(b'/*kvt*/') > 1)
    return glued, len(reads)
for nd in (0, 1):
    g, n = run(nd)
    print(f"RESULT nodelay={nd} glued_reads={g} reads={n}")
