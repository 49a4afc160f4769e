#!/usr/bin/env python3
"""Writes the fixed inputs of one fuzz target: COUNT variations of its seed corpus, made from a
fixed seed, so that every run of the test command tries the same bytes on every machine.

    fuzz_inputs.py CORPUS_DIR OUT_DIR COUNT MAX_LEN SEED

Each input is a seed file (in name order) with one to four changes of the kinds libFuzzer makes:
bits flipped, bytes changed to values that often matter, bytes inserted, removed or repeated,
part of another seed spliced in, a piece of another seed written over. libFuzzer's own choices
follow the code an input reaches, which depends on the clock, the temporary names and the
threads of some targets; these do not."""
import hashlib
import os
import random
import sys

INTERESTING = [0, 1, 0x7F, 0x80, 0xFF, 0x0A, 0x0D, 0x09, 0x20, 0x22, 0x27, 0x3A, 0x3B, 0x3D,
               0x5B, 0x5D, 0x5C, 0x25, 0x3F, 0xC3, 0xE2, 0xF0]


def mutate(rng, data, seeds, max_len):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(8)
        if kind == 0 and data:
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif kind == 1 and data:
            data[rng.randrange(len(data))] = rng.choice(INTERESTING)
        elif kind == 2:
            i = rng.randrange(len(data) + 1)
            data[i:i] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif kind == 3 and data:
            i = rng.randrange(len(data))
            del data[i:i + rng.randint(1, 16)]
        elif kind == 4 and data:
            i = rng.randrange(len(data))
            piece = data[i:i + rng.randint(1, 32)]
            data[i:i] = piece * rng.randint(1, 8)
        elif kind == 5:
            other = rng.choice(seeds)
            if other:
                i = rng.randrange(len(other))
                piece = other[i:i + rng.randint(1, 64)]
                j = rng.randrange(len(data) + 1)
                data[j:j] = piece
        elif kind == 6:
            other = rng.choice(seeds)
            if other and data:
                i = rng.randrange(len(other))
                piece = other[i:i + rng.randint(1, 64)]
                j = rng.randrange(len(data))
                data[j:j + len(piece)] = piece
        elif kind == 7 and data:
            i = rng.randrange(len(data) + 1)
            data = data[:i] + rng.choice(seeds)[i:]
    return bytes(data[:max_len])


def main():
    corpus, out, count, max_len, seed = sys.argv[1:6]
    count, max_len = int(count), int(max_len)
    names = sorted(n for n in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, n)))
    seeds = []
    for name in names:
        with open(os.path.join(corpus, name), "rb") as f:
            seeds.append(f.read())
    if not seeds:
        seeds = [b""]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(int(seed))
    digest = hashlib.sha1()
    for n in range(count):
        data = mutate(rng, seeds[n % len(seeds)], seeds, max_len)
        digest.update(data)
        with open(os.path.join(out, "%05d" % n), "wb") as f:
            f.write(data)
    print(digest.hexdigest()[:12])


if __name__ == "__main__":
    main()
