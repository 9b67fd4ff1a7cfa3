#!/usr/bin/env python3
"""Independent reference for the request field cipher's test vectors.

A straightforward transcription of the published ICE block cipher
(Information Concealment Engine), checked first against the algorithm's
published test vectors, then used to print the known answers that
ZorvekIceKeyTest.cpp holds. Run it again only to re-derive those answers:

    python3 tests/recognition/ice_reference_vectors.py
"""

SMOD = [[333, 313, 505, 369], [379, 375, 319, 391], [361, 445, 451, 397], [397, 425, 395, 505]]
SXOR = [[0x83, 0x85, 0x9B, 0xCD], [0xCC, 0xA7, 0xAD, 0x41], [0x4B, 0x2E, 0xD4, 0x33], [0xEA, 0xCB, 0x2E, 0x04]]
PBOX = [0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
        0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
        0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
        0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000]
KEYROT = [0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2]


def gf_mult(a, b, m):
    res = 0
    while b:
        if b & 1:
            res ^= a
        a <<= 1
        b >>= 1
        if a >= 256:
            a ^= m
    return res


def gf_exp7(b, m):
    if b == 0:
        return 0
    x = gf_mult(b, b, m)
    x = gf_mult(b, x, m)
    x = gf_mult(x, x, m)
    return gf_mult(b, x, m)


def perm32(x):
    res = 0
    i = 0
    while x:
        if x & 1:
            res |= PBOX[i]
        i += 1
        x >>= 1
    return res


SBOX = [[0] * 1024 for _ in range(4)]
for i in range(1024):
    col = (i >> 1) & 0xFF
    row = (i & 1) | ((i & 0x200) >> 8)
    for s, shift in enumerate((24, 16, 8, 0)):
        SBOX[s][i] = perm32(gf_exp7(col ^ SXOR[s][row], SMOD[s][row]) << shift)


def f(p, sk):
    tl = ((p >> 16) & 0x3FF) | (((p >> 14) | (p << 18)) & 0xFFC00)
    tr = (p & 0x3FF) | ((p << 2) & 0xFFC00)
    al = sk[2] & (tl ^ tr)
    ar = al ^ tr
    al ^= tl
    al ^= sk[0]
    ar ^= sk[1]
    return SBOX[0][al >> 10] | SBOX[1][al & 0x3FF] | SBOX[2][ar >> 10] | SBOX[3][ar & 0x3FF]


def sched_build(sched, kb, n, rot):
    for i in range(8):
        kr = rot[i]
        sk = [0, 0, 0]
        for j in range(15):
            for k in range(4):
                idx = (kr + k) & 3
                bit = kb[idx] & 1
                sk[j % 3] = ((sk[j % 3] << 1) | bit) & 0xFFFFFFFF
                kb[idx] = (kb[idx] >> 1) | ((bit ^ 1) << 15)
        sched[n + i] = sk


def words(key, off):
    kb = [0] * 4
    for j in range(4):
        kb[3 - j] = (key[off + j * 2] << 8) | key[off + j * 2 + 1]
    return kb


def published_schedule(level, key):
    """The published key set-up of ICE level n (0 = Thin-ICE)."""
    if level == 0:
        sched = [None] * 8
        sched_build(sched, words(key, 0), 0, KEYROT)
        return sched
    rounds = 16 * level
    sched = [None] * rounds
    for i in range(level):
        kb = words(key, i * 8)
        sched_build(sched, kb, i * 8, KEYROT[:8])
        sched_build(sched, kb, rounds - 8 - i * 8, KEYROT[8:])
    return sched


def service_schedule(key):
    """The recognition service's set-up: 16 rounds, key length / 8 blocks."""
    sched = [None] * 16
    for b in range(len(key) // 8):
        kb = words(key, b * 8)
        sched_build(sched, kb, b * 8, KEYROT[:8])
        sched_build(sched, kb, 8 - b * 8, KEYROT[8:])
    return sched


def encrypt(sched, block):
    l = int.from_bytes(block[:4], "big")
    r = int.from_bytes(block[4:], "big")
    for i in range(0, len(sched), 2):
        l ^= f(r, sched[i])
        r ^= f(l, sched[i + 1])
    return r.to_bytes(4, "big") + l.to_bytes(4, "big")


def field_cipher(key, text):
    data = text.encode("utf-8")
    if len(data) % 8:
        data += b"\0" * (8 - len(data) % 8)
    sched = service_schedule(key.encode("ascii"))
    return "".join(encrypt(sched, data[i:i + 8]).hex().upper() for i in range(0, len(data), 8))


# The published test vectors of the algorithm.
PT = bytes.fromhex("fedcba9876543210")
assert encrypt(published_schedule(0, bytes.fromhex("deadbeef01234567")), PT).hex() == "de240d83a00a9cc0"
assert encrypt(published_schedule(1, bytes.fromhex("deadbeef01234567")), PT).hex() == "7d6ef1ef30d47a96"
assert encrypt(published_schedule(2, bytes.fromhex("00112233445566778899aabbccddeeff")), PT).hex() == "f94840d86972f21c"

if __name__ == "__main__":
    print("published vectors: ok")
    key = "ABCDEFGH01234567"
    for text in ["start", "resume", "stop", "0", "1", "12345678", "1400000000",
                 "zorvek-ios-app", "ABCDEFGH01234567", "\u4e2d\u6587", ""]:
        print(f'{{"{key}", {text!r}, "{field_cipher(key, text)}"}},')
    key2 = "ZYXWVUTS01234567"
    print(f'{{"{key2}", \'start\', "{field_cipher(key2, "start")}"}},')
    key3 = "QWERTYUI98765432"
    print(f'{{"{key3}", \'start\', "{field_cipher(key3, "start")}"}},')
